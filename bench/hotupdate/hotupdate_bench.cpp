// An update of 600 changed files of 16 KiB and 20 of 2 MiB from a loopback update server, with
// frames unthrottled, against the floor: one `curl` process fetching the same URLs one after
// another over one connection into files on the same disk, in the same run. curl does not sync;
// quon's figure includes its commit (renames, list and version written atomically) and its sync.
// Goal: quon within 1.3x of curl's wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "app/UpdateServer.h"
#include "core/CAppConst.h"
#include "hotupdate/CHotUpdate.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneData.h"
#include "platform/net/DurableFile.h"
#include "platform/net/FileRemover.h"

namespace fs = std::filesystem;

namespace {

struct World {
    fs::path dir;
    fs::path serverSet, oldSet;
    std::vector<std::string> names;
    std::unique_ptr<QuonApp::UpdateServer> server;
};

World& TheWorld() {
    static World w;
    return w;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Digest(const fs::path& file);

void WriteSet(const fs::path& dir, const std::vector<std::pair<std::string, size_t>>& files, unsigned seed,
              const std::string& version) {
    std::mt19937_64 random(seed);
    std::string list;
    for (auto& [name, size] : files) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; i += 8) {
            uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, std::min<size_t>(8, size - i));
        }
        WriteFile(dir / name, bytes);
        list += name + "|" + Digest(dir / name) + "|" + std::to_string(size) + "\n";
    }
    WriteFile(dir / "lua/luaMain.lua", "luaMain = {}\n");
    WriteFile(dir / "files.txt", list);
    WriteFile(dir / "version.txt", version);
}

void SetUpWorld() {
    World& w = TheWorld();
    if (w.server) return;
    w.dir = fs::temp_directory_path() / ("quon_bench_hotupdate_" + std::to_string(::getpid()));
    fs::remove_all(w.dir);
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 600; ++i) files.push_back({"small/file_" + std::to_string(i) + ".txt", 16 * 1024});
    for (int i = 0; i < 20; ++i) files.push_back({"big/bundle_" + std::to_string(i), 2 * 1024 * 1024});
    std::sort(files.begin(), files.end());
    for (auto& f : files) w.names.push_back(f.first);
    w.serverSet = w.dir / "server";
    w.oldSet = w.dir / "old";
    WriteSet(w.serverSet, files, 2, "1.0.0.2");
    WriteSet(w.oldSet, files, 1, "1.0.0.1");
    w.server = std::make_unique<QuonApp::UpdateServer>(QuonApp::UpdateServer::Options{w.serverSet.string()});
    w.server->Start();
}

constexpr const char* kScene = R"({"objects": [
  {"name": "UpdateScreen", "components": [
     {"type": "CHotUpdate", "CMainObj": {"ref": "main"}, "progressBar": {"ref": "bar"}, "progressTxt": {"ref": "text"},
      "tips": {"ref": "text"}, "popPanel_root": {"ref": "pop"}, "popPanel_content": {"ref": "text"},
      "popPanel_btn1": {"ref": "button"}}],
   "children": [
     {"name": "Bar", "id": "bar", "components": [{"type": "Slider"}]},
     {"name": "Text", "id": "text", "components": [{"type": "Text"}]},
     {"name": "Pop", "id": "pop", "active": false, "components": [{"type": "Button", "id": "button"}]}]},
  {"name": "Main", "id": "main", "active": false}
]})";

double g_CurlSeconds = 0, g_QuonSeconds = 0, g_DownloadSeconds = 0;
long g_Frames = 0;
double g_LongestFrame = 0;  // the commit runs inside one frame
double g_LongestDownloadFrame = 0;  // while files arrive: what a transfer costs the main thread

void BM_CurlFloor(benchmark::State& state) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path out = w.dir / "curl_out";
    fs::path config = w.dir / "curl.cfg";
    {
        std::ofstream cfg(config);
        for (auto& name : w.names)
            cfg << "url = \"" << w.server->ResourceBase() << "/" << name << "\"\noutput = \"" << (out / name).string() << "\"\n";
    }
    std::vector<double> times;
    for (auto _ : state) {
        fs::remove_all(out);
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(("curl -s -f --create-dirs -K " + config.string()).c_str());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) state.SkipWithError("curl failed");
        state.SetIterationTime(s);
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    g_CurlSeconds = times[times.size() / 2];
}

void BM_QuonUpdate(benchmark::State& state) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path storage = w.dir / "storage";
    std::vector<double> times;
    Platform::Log::AddSink([](const Platform::LogEntry&) {});  // the flow's log lines go nowhere
    for (auto _ : state) {
        fs::remove_all(storage);
        fs::create_directories(storage);
        fs::copy(w.oldSet, storage / "quon", fs::copy_options::recursive);
        Platform::DurableFile::SyncFileSystem(storage.string());
        Platform::Engine::Reset();
        auto& app = Platform::Application::Current();
        app.SetPersistentDataPath(storage.string());
        app.SetContentFolder((w.dir / "none").string());
        Platform::Preferences::Current().SetString("shouldCopyPersistent", app.Version());
        Framework::CAppConst::SetUpdateServer(w.server->BaseUrl());
        auto& host = Platform::NativeHost::Current();
        host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});
        Framework::CHotUpdate::RegisterType();

        auto t0 = std::chrono::steady_clock::now();
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(kScene));
        auto main = objects.back();
        auto screen = objects.front()->GetComponent<Framework::CHotUpdate>();
        double downloaded = 0, longestFrame = 0, longestDownloadFrame = 0;
        long frames = 0;
        while (!main->ActiveSelf()) {
            ++frames;
            if (downloaded == 0 && screen->maxHotUpdateNum > 0 && screen->curHotUpdateNum >= screen->maxHotUpdateNum)
                downloaded = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (screen->PopupShown()) {
                state.SkipWithError("the update failed");
                break;
            }
            auto frameStart = std::chrono::steady_clock::now();
            Platform::Engine::Current().Step(1.0f / 60.0f);
            double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            longestFrame = std::max(longestFrame, frame);
            if (downloaded == 0 && screen->curHotUpdateNum > 0) longestDownloadFrame = std::max(longestDownloadFrame, frame);
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        times.push_back(s);
        // The replaced set is freed by a worker after the commit; not part of the update's time,
        // but gone before the next run starts.
        Platform::FileRemover::Current().Drain();
        g_DownloadSeconds = downloaded;
        g_Frames = frames;
        g_LongestFrame = longestFrame;
        g_LongestDownloadFrame = longestDownloadFrame;
        std::ifstream version(storage / "quon" / "version.txt");
        std::string v((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
        if (v != "1.0.0.2") state.SkipWithError("the update did not commit");
    }
    Platform::Engine::Reset();
    std::sort(times.begin(), times.end());
    g_QuonSeconds = times[times.size() / 2];
}

BENCHMARK(BM_CurlFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonUpdate)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

#include "platform/bundle/BundleBuilder.h"

namespace {
std::string Digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Platform::Md5Hex(bytes);
}
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_CurlSeconds > 0 && g_QuonSeconds > 0) {
        std::printf("quon, last run: every file stored after %.1f ms, %ld frames; commit and sync after that\n",
                    g_DownloadSeconds * 1000, g_Frames);
        std::printf("quon, last run: longest frame %.1f ms (the one that commits: renames and syncs)\n", g_LongestFrame * 1000);
        std::printf("quon, last run: longest frame while files arrive %.2f ms\n", g_LongestDownloadFrame * 1000);
        std::printf("update of 600 x 16 KiB + 20 x 2 MiB over loopback (medians): curl %.1f ms, quon %.1f ms, ratio %.2fx (goal <= 1.3x)\n",
                    g_CurlSeconds * 1000, g_QuonSeconds * 1000, g_QuonSeconds / g_CurlSeconds);
    }
    TheWorld().server.reset();
    fs::remove_all(TheWorld().dir);
    return 0;
}
