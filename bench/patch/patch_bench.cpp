// Fewer bytes over the air, against floors measured in the same run.
//
// Bytes: three edits of two sets (the demo, and 20 MiB of 10 bundles of 20 images of 100 KiB,
// image data being already-compressed bytes), each packed with --previous and fetched by the
// real client from a loopback update server: the bytes served for the update (every resource
// request, patches.txt included; files.txt is the same either way) against the floor, the changed
// bytes themselves (zstd -19 of what differs: the new image, the new line, the new images), and
// against the whole changed files. Goals: one image and one Lua line at most 2x their floor and
// at most 10% of the whole files; the re-encoded bundle never more than the whole file.
// Time: applying the one-image patch of a 2 MiB bundle against decompressing a plain zstd frame
// of the same output size from memory (goal: at most 2x); the digest the client takes on the
// way, as it does for any download, is timed beside it. And the whole one-image update over
// nginx, patched against whole files, the two alternating: on loopback (goal: no slower), and
// paced at 1 MiB/s for reference (a slow link, where the bytes are what counts).
// Resume: a 16 MiB file fetched over nginx on loopback and cut at 20 random points, each attempt
// resuming where the last stopped, against one clean transfer: nginx's $bytes_sent (goal: at most
// 1.1x).
#include <benchmark/benchmark.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app/UpdateServer.h"
#include "core/CAppConst.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CUpdatePatches.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/codec/Patch.h"
#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/net/FileRemover.h"
#include "platform/net/HttpRequest.h"
#include "platform/scene/SceneData.h"

#include "../common/UpdateScreenScene.h"
#include "tests/platform/net/LoopbackNginx.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

const fs::path& Dir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("quon_bench_patch_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Noise(size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v = random();
        std::memcpy(s.data() + i, &v, std::min<size_t>(8, n - i));
    }
    return s;
}

// A real PNG of w x h with a gradient and a seeded speckle, as an artist's image would be.
std::string Png(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t(random() % 64), p[3] = 255;
        }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &length);
    std::string out(reinterpret_cast<char*>(png), size_t(length));
    STBIW_FREE(png);
    return out;
}

size_t Compressed(const std::string& bytes) { return Platform::Patch::CompressPlain(Platform::Codec::AsBytes(bytes), 19).size(); }

bool Pack(const fs::path& src, const fs::path& out, const std::string& version, std::vector<std::string> previous,
          const std::string& tree = "", const std::string& base = "") {
    Platform::PackOptions pack;
    pack.source = src.string();
    pack.output = out.string();
    pack.version = version;
    pack.previous = std::move(previous);
    if (!tree.empty()) pack.serverTree = Platform::ServerTreeOptions{tree, base, "", {}};
    auto result = Platform::PackResourceSet(pack);
    if (!result.ok) std::fprintf(stderr, "pack %s: %s\n", src.c_str(), result.error.c_str());
    return result.ok;
}

// Runs the client once on storage holding `old` against the update server at `server`; the
// seconds it took, or a negative number when it did not end on `version`.
double RunClient(const fs::path& old, const std::string& server, const std::string& version) {
    const fs::path storage = Dir() / "storage";
    fs::remove_all(storage);
    fs::create_directories(storage);
    fs::copy(old, storage / "quon", fs::copy_options::recursive);
    Platform::Engine::Reset();
    auto& app = Platform::Application::Current();
    app.SetPersistentDataPath(storage.string());
    app.SetContentFolder((Dir() / "none").string());
    Platform::Preferences::Current().SetString("shouldCopyPersistent", app.Version());
    Framework::CAppConst::SetUpdateServer(server);
    auto& host = Platform::NativeHost::Current();
    host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});
    auto t0 = std::chrono::steady_clock::now();
    auto objects = Platform::LoadScene(Platform::SceneData::Parse(UpdateScreenScene()));
    auto main = objects.back();
    auto screen = objects.front()->FindComponent<Framework::CHotUpdate>();
    while (!main->SwitchedOn() && !screen->PopupShown()) Platform::Engine::Current().Step(1.0f / 60.0f);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ok = main->SwitchedOn() && ReadText(storage / "quon/version.txt") == version;
    Platform::FileRemover::Current().Drain();
    Platform::Engine::Reset();
    return ok ? s : -1;
}

// ---- bytes of three edits ----

struct Edit {
    std::string set, what;
    size_t floor = 0, whole = 0, fetched = 0, list = 0;  // list: patches.txt, beside files.txt
    bool patchedGoal = true;  // the first two edits; the third must only not exceed the whole files
};
std::vector<Edit> g_Edits;

// Packs base and the edited tree (with --previous base), serves the new set, updates a client on
// the base set, and sums the bytes served for resources other than files.txt.
void MeasureEdit(const std::string& set, const std::string& what, const fs::path& src,
                 const std::function<size_t(const fs::path& src)>& edit, bool patchedGoal) {
    const fs::path work = Dir() / ("edit-" + std::to_string(g_Edits.size()));
    fs::create_directories(work);
    fs::copy(src, work / "src", fs::copy_options::recursive);
    if (!Pack(work / "src", work / "v1", "1.0.0.1", {})) return;
    Edit e{set, what};
    e.floor = edit(work / "src");
    e.patchedGoal = patchedGoal;
    if (!Pack(work / "src", work / "v2", "1.0.0.2", {(work / "v1").string()})) return;
    std::map<std::string, std::string> v1;
    {
        std::istringstream in(ReadText(work / "v1/files.txt"));
        for (std::string line; std::getline(in, line);) v1[line.substr(0, line.find('|'))] = line;
    }
    std::istringstream in(ReadText(work / "v2/files.txt"));
    for (std::string line; std::getline(in, line);) {
        const std::string name = line.substr(0, line.find('|'));
        if (name != "version.txt" && v1[name] != line) e.whole += std::stoull(line.substr(line.rfind('|') + 1));
    }
    std::atomic<size_t> served{0}, list{0};
    QuonApp::UpdateServer::Options options{(work / "v2").string(), 0, "", {}};
    options.accessLog = [&](const std::string& line) {
        if (line.find("/res/") == std::string::npos || line.find("/files.txt ") != std::string::npos) return;
        (line.find("/patches.txt ") != std::string::npos ? list : served) += std::stoull(line.substr(line.rfind(' ') + 1));
    };
    QuonApp::UpdateServer server(options);
    server.Start();
    const double s = RunClient(work / "v1", server.BaseUrl(), "1.0.0.2");
    server.Stop();
    e.fetched = s < 0 ? 0 : served.load();
    e.list = list.load();
    g_Edits.push_back(e);
}

fs::path BigSource() {
    const fs::path src = Dir() / "big-src";
    if (fs::exists(src)) return src;
    for (int b = 0; b < 10; ++b)
        for (int i = 0; i < 20; ++i)
            WriteText(src / "bundles" / ("art_" + std::to_string(b)) / ("image_" + std::to_string(i) + ".png"),
                      Noise(100 * 1024, b * 100 + i));
    std::string script = "luaMain = {}\n";
    for (int i = 0; i < 2000; ++i) script += "luaMain.value_" + std::to_string(i) + " = " + std::to_string(i * 37) + "\n";
    WriteText(src / "lua/luaMain.lua", script);
    WriteText(src / "version.txt", "1.0.0.1");
    return src;
}

// One line of a script changed; the floor is that line compressed.
size_t EditLuaLine(const fs::path& script, const std::string& from, const std::string& to) {
    std::string text = ReadText(script);
    text.replace(text.find(from), from.size(), to);
    WriteText(script, text);
    return Compressed(to);
}

void MeasureAllEdits() {
    if (!g_Edits.empty()) return;
    const fs::path demo = fs::path(QUON_SOURCE_DIR) / "examples/demo";
    MeasureEdit("demo", "one image", demo, [](const fs::path& src) {
        const std::string png = Png(48, 48, 7);
        WriteText(src / "bundles/ui_painting/brush.png", png);
        return Compressed(png);
    }, true);
    MeasureEdit("demo", "one Lua line", demo, [](const fs::path& src) {
        return EditLuaLine(src / "lua/luaMain.lua", "-- called every frame.", "-- called once a frame.");
    }, true);
    MeasureEdit("demo", "a bundle re-encoded", demo, [](const fs::path& src) {
        const std::string disc = Png(40, 40, 11), spark = Png(24, 24, 12);
        WriteText(src / "bundles/fx_particles/disc.png", disc);
        WriteText(src / "bundles/fx_particles/spark.png", spark);
        return Compressed(disc) + Compressed(spark);
    }, false);
    const fs::path big = BigSource();
    MeasureEdit("20 MiB", "one image", big, [](const fs::path& src) {
        const std::string image = Noise(100 * 1024, 5000);
        WriteText(src / "bundles/art_3/image_7.png", image);
        return Compressed(image);
    }, true);
    MeasureEdit("20 MiB", "one Lua line", big, [](const fs::path& src) {
        return EditLuaLine(src / "lua/luaMain.lua", "luaMain.value_1000 = 37000", "luaMain.value_1000 = 12345");
    }, true);
    MeasureEdit("20 MiB", "a bundle re-encoded", big, [](const fs::path& src) {
        size_t floor = 0;
        for (int i = 0; i < 20; ++i) {
            const std::string image = Noise(100 * 1024, 9000 + i);
            WriteText(src / "bundles/art_3" / ("image_" + std::to_string(i) + ".png"), image);
            floor += Compressed(image);
        }
        return floor;
    }, false);
}

void BM_BytesOfThreeEdits(benchmark::State& state) {
    for (auto _ : state) MeasureAllEdits();
    for (const Edit& e : g_Edits)
        if (e.fetched == 0) state.SkipWithError(("the update of " + e.set + ", " + e.what + " failed").c_str());
}

// ---- applying a 2 MiB bundle's patch ----

struct ApplyWorld {
    std::string old, fresh, patch, plain;
};
ApplyWorld& Apply() {
    static ApplyWorld w = [] {
        ApplyWorld a;
        const fs::path src = BigSource(), work = Dir() / "apply";
        if (!Pack(src, work / "v1", "1.0.0.1", {})) std::abort();
        a.old = ReadText(work / "v1/art_3");
        a.fresh = a.old;
        // One image's bytes replaced in place (a stored entry of the same size).
        const size_t at = a.fresh.size() / 2;
        const std::string image = Noise(100 * 1024, 77);
        a.fresh.replace(at, image.size(), image);
        auto patch = Platform::Patch::Create(Platform::Codec::AsBytes(a.old), Platform::Codec::AsBytes(a.fresh));
        a.patch.assign(patch.begin(), patch.end());
        auto plain = Platform::Patch::CompressPlain(Platform::Codec::AsBytes(a.fresh), 19);
        a.plain.assign(plain.begin(), plain.end());
        return a;
    }();
    return w;
}

std::vector<uint8_t> g_Out;
bool Keep(Platform::Codec::ByteView chunk, size_t& at) {
    std::memcpy(g_Out.data() + at, chunk.data(), chunk.size());
    at += chunk.size();
    return true;
}

void BM_ApplyPatch(benchmark::State& state) {
    auto& a = Apply();
    g_Out.resize(a.fresh.size());
    for (auto _ : state) {
        size_t at = 0;
        std::string error;
        if (!Platform::Patch::Apply(Platform::Codec::AsBytes(a.old), Platform::Codec::AsBytes(a.patch), a.fresh.size(),
                                    [&](Platform::Codec::ByteView c, std::string&) { return Keep(c, at); }, error))
            state.SkipWithError(error.c_str());
    }
    state.counters["patch_bytes"] = static_cast<double>(a.patch.size());
}

void BM_ApplyPatchWithDigest(benchmark::State& state) {
    auto& a = Apply();
    g_Out.resize(a.fresh.size());
    const std::string md5 = Platform::Codec::Md5Hex(Platform::Codec::AsBytes(a.fresh));
    for (auto _ : state) {
        size_t at = 0;
        std::string error = Framework::CUpdatePatches::Apply(Platform::Codec::AsBytes(a.old), Platform::Codec::AsBytes(a.patch),
                                                             int64_t(a.fresh.size()), md5,
                                                             [&](Platform::Codec::ByteView c, std::string&) { return Keep(c, at); });
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}

void BM_PlainFrameFloor(benchmark::State& state) {
    auto& a = Apply();
    g_Out.resize(a.fresh.size());
    for (auto _ : state) {
        size_t at = 0;
        std::string error;
        if (!Platform::Patch::DecompressPlain(Platform::Codec::AsBytes(a.plain), a.fresh.size(),
                                              [&](Platform::Codec::ByteView c, std::string&) { return Keep(c, at); }, error))
            state.SkipWithError(error.c_str());
    }
}

// ---- nginx ----

// nginx in a folder of its own under Dir(); its access log has "$request_uri $status $bytes_sent" lines.
struct Nginx : QuonTest::LoopbackNginx {
    bool Start(const fs::path& root, const std::string& extra = "") {
        return LoopbackNginx::Start(root, Dir() / ("nginx-" + std::to_string(++s_Count)), {1, true, extra});
    }
    // Bytes sent for requests whose address contains part.
    size_t Sent(const std::string& part) const {
        size_t sum = 0;
        std::istringstream in(ReadText(AccessLog()));
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) sum += std::stoull(line.substr(line.rfind(' ') + 1));
        return sum;
    }
    static inline int s_Count = 0;
};

// The one-image edit of the 20 MiB set as two server trees behind nginx: with patches and without.
struct UpdateWorld {
    Nginx nginx, paced;  // paced: the same trees at 1 MiB/s a connection (a slow mobile link)
    fs::path old;
    std::string patchedBase, wholeBase;
};
UpdateWorld& Update() {
    static UpdateWorld u;
    if (u.nginx.Running()) return u;
    const fs::path work = Dir() / "nginx-update", src = work / "src";
    fs::create_directories(work);
    fs::copy(BigSource(), src, fs::copy_options::recursive);
    u.old = work / "v1";
    if (!Pack(src, u.old, "1.0.0.1", {})) std::abort();
    WriteText(src / "bundles/art_3/image_7.png", Noise(100 * 1024, 5000));
    // Both trees under one root, told apart by the base address.
    if (!u.nginx.Start(work / "root")) std::abort();
    u.patchedBase = u.nginx.Base() + "/patched";
    u.wholeBase = u.nginx.Base() + "/whole";
    if (!Pack(src, work / "v2p", "1.0.0.2", {u.old.string()}, (work / "root/patched").string(), u.patchedBase) ||
        !Pack(src, work / "v2w", "1.0.0.2", {}, (work / "root/whole").string(), u.wholeBase))
        std::abort();
    // nginx's rate limit lets the first second's worth through at once: at 1 MiB/s the 2 MiB
    // bundle takes about a second, its patch none.
    if (!u.paced.Start(work / "root-paced", "  limit_rate 1m;\n")) std::abort();
    const std::string pacedBase = u.paced.Base();
    if (!Pack(src, work / "v2pp", "1.0.0.2", {u.old.string()}, (work / "root-paced/patched").string(), pacedBase + "/patched") ||
        !Pack(src, work / "v2pw", "1.0.0.2", {}, (work / "root-paced/whole").string(), pacedBase + "/whole"))
        std::abort();
    return u;
}

// The two updates alternate, so a change of the machine's load reaches both alike; each
// iteration is one of each (the figure: the minimum of each kind).
std::vector<double> g_Patched, g_Whole, g_PacedPatched, g_PacedWhole;
void NginxUpdates(benchmark::State& state, bool paced) {
    if (!QuonTest::LoopbackNginx::Installed()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    auto& u = Update();
    const std::string base = paced ? u.paced.Base() : u.nginx.Base();
    for (auto _ : state) {
        const double patched = RunClient(u.old, base + "/patched", "1.0.0.2");
        const double whole = RunClient(u.old, base + "/whole", "1.0.0.2");
        if (patched < 0 || whole < 0) state.SkipWithError("the update failed");
        (paced ? g_PacedPatched : g_Patched).push_back(patched);
        (paced ? g_PacedWhole : g_Whole).push_back(whole);
        state.SetIterationTime(std::max(patched + whole, 1e-9));
    }
}
void BM_NginxUpdatePatchedAgainstWholeFiles(benchmark::State& state) { NginxUpdates(state, false); }
void BM_NginxPacedUpdatePatchedAgainstWholeFiles(benchmark::State& state) { NginxUpdates(state, true); }

// ---- resumed transfers ----

size_t g_CleanSent = 0, g_CutSent = 0, g_FileSize = 16 << 20;

// Fetches url into path; when cutAt > 0, aborts the transfer once that many bytes of the file are
// there. Returns the request once it ended.
Platform::HttpRequestPtr Fetch(const std::string& url, const fs::path& path, uint64_t resumeFrom, uint64_t cutAt) {
    auto request = Platform::HttpRequest::Get(url);
    request->SetDownloadFile(path.string());
    request->SetComputeMd5(true);
    request->SetKeepPartialFile(true);
    request->SetExactBodyBytes(g_FileSize);
    if (resumeFrom > 0) request->SetResumeFrom(resumeFrom);
    request->Send();
    while (!request->IsDone()) {
        if (cutAt > 0 && request->BytesReceived() >= cutAt) {
            request->Abort();
            break;
        }
        Platform::Engine::Current().Step(1.0f / 1000.0f);
    }
    return request;
}

void BM_ResumedTransfer(benchmark::State& state) {
    if (!QuonTest::LoopbackNginx::Installed()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    const fs::path root = Dir() / "resume-root";
    const std::string file = Noise(g_FileSize, 16);
    WriteText(root / "big.bin", file);
    const std::string md5 = Platform::Codec::Md5Hex(Platform::Codec::AsBytes(file));
    Nginx nginx;
    if (!nginx.Start(root)) {
        state.SkipWithError("nginx did not start");
        return;
    }
    Platform::Engine::Reset();
    const std::string url = nginx.Base() + "/big.bin";
    for (auto _ : state) {
        auto clean = Fetch(url + "?clean", Dir() / "clean.bin", 0, 0);
        if (!clean->Error().empty() || clean->Md5Hex() != md5) state.SkipWithError("the clean transfer failed");
        std::mt19937 random(20);
        std::vector<uint64_t> cuts(20);
        for (auto& c : cuts) c = random() % g_FileSize;
        std::sort(cuts.begin(), cuts.end());
        const fs::path part = Dir() / "cut.bin";
        fs::remove(part);
        for (uint64_t cut : cuts) {
            std::error_code ec;
            const uint64_t kept = fs::exists(part) ? fs::file_size(part, ec) : 0;
            Fetch(url + "?cut", part, kept, std::max<uint64_t>(cut, kept + 1));
        }
        std::error_code ec;
        const uint64_t kept = fs::file_size(part, ec);
        if (kept < g_FileSize) Fetch(url + "?cut", part, kept, 0);  // a cut near the end may have come too late
        if (Platform::Codec::Md5FileHex(part.string()) != md5) state.SkipWithError("the cut transfer ended on other bytes");
    }
    Platform::Engine::Reset();
    nginx.Stop();
    g_CleanSent = nginx.Sent("?clean");
    g_CutSent = nginx.Sent("?cut");
}

}  // namespace

BENCHMARK(BM_BytesOfThreeEdits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyPatchWithDigest)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainFrameFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NginxUpdatePatchedAgainstWholeFiles)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NginxPacedUpdatePatchedAgainstWholeFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResumedTransfer)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Platform::Log::AddSink([](const Platform::LogEntry&) {});  // the flow's log lines go nowhere
    struct Collect : benchmark::ConsoleReporter {
        std::map<std::string, std::vector<double>> times;  // per benchmark, nanoseconds an iteration of each run
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs)
                if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                    times[r.run_name.function_name].push_back(r.real_accumulated_time * 1e9 / double(r.iterations));
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto minOf = [&](const char* name) {
        auto& v = reporter.times[name];
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    };
    std::printf("\nbytes fetched for an update, files and patches (floor: the changed bytes, zstd -19; whole: the changed "
                "files; the lists beside: patches.txt, like files.txt, is fetched once an update)\n");
    for (const Edit& e : g_Edits) {
        const double toFloor = double(e.fetched) / double(std::max<size_t>(e.floor, 1));
        const double toWhole = double(e.fetched) / double(std::max<size_t>(e.whole, 1));
        const bool met = e.patchedGoal ? toFloor <= 2.0 && toWhole <= 0.10 : e.fetched <= e.whole;
        std::printf("  %-7s %-20s fetched %9zu  floor %9zu (%.2fx)  whole %9zu (%.1f%%)  patches.txt %4zu  goal %s: %s\n",
                    e.set.c_str(), e.what.c_str(), e.fetched, e.floor, toFloor, e.whole, 100 * toWhole, e.list,
                    e.patchedGoal ? "<= 2x floor, <= 10% of whole" : "<= whole", met ? "met" : "MISSED");
    }
    const double apply = minOf("BM_ApplyPatch"), digest = minOf("BM_ApplyPatchWithDigest"), plain = minOf("BM_PlainFrameFloor");
    if (plain > 0)
        std::printf("apply a 2 MiB bundle's patch: %.3f ms, floor (plain frame of the same size) %.3f ms: %.2fx (goal <= 2x: %s);"
                    " with the result's digest %.3f ms (%.2fx)\n",
                    apply / 1e6, plain / 1e6, apply / plain, apply / plain <= 2 ? "met" : "MISSED", digest / 1e6, digest / plain);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto [what, p, w, goal] : {std::tuple{"on loopback", &g_Patched, &g_Whole, true},
                                    std::tuple{"paced at 1 MiB/s", &g_PacedPatched, &g_PacedWhole, false}}) {
        if (w->empty()) continue;
        const double patched = *std::min_element(p->begin(), p->end()), whole = *std::min_element(w->begin(), w->end());
        std::printf("one-image update of the 20 MiB set over nginx %s (min/median of %zu, alternating): patched %.1f/%.1f "
                    "ms, whole files %.1f/%.1f ms: %.2fx%s\n",
                    what, w->size(), patched * 1e3, median(*p) * 1e3, whole * 1e3, median(*w) * 1e3, patched / whole,
                    goal ? (patched <= whole ? " (goal <= 1x: met)" : " (goal <= 1x: MISSED)") : "");
    }
    if (g_CleanSent > 0)
        std::printf("16 MiB cut 20 times: nginx sent %zu bytes against %zu for one clean transfer: %.3fx (goal <= 1.1x: %s)\n",
                    g_CutSent, g_CleanSent, double(g_CutSent) / double(g_CleanSent),
                    double(g_CutSent) <= 1.1 * double(g_CleanSent) ? "met" : "MISSED");
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    return 0;
}
