// An update of 600 changed files of 16 KiB and 20 of 2 MiB from a loopback update server against
// two floors measured in the same run: one `curl` process fetching the same URLs one after
// another over one connection into an empty folder (no sync), and the like-for-like one, curl
// writing over the same old set in place followed by one file-system sync. quon's figure includes
// its commit (renames, list and version written atomically, its syncs). The update runs with
// frames unthrottled and paced at 60 frames a second, as on a phone.
// Goals: quon at most 1.0x curl into an empty folder; the paced download (its start to every file
// stored) within 1.5x of the unthrottled one. The paced update as a whole also waits for the
// progress bar, whose catch-up speed the update screen defines (the gap x 8 a second): after a
// fast download that is most of a second, printed beside it.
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
#include <thread>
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

// The fixture shared by the benchmarks in this process: one temporary folder with the new set
// under the server, the old set beside it, and the file names curl must fetch. SetUpWorld fills it
// once; main stops the server and deletes the folder at the end.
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

// An output stream does not create folders, so the parents are made first. The stream is a
// temporary and closes at the end of its statement, so Digest can read the complete file straight
// afterwards.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Digest(const fs::path& file);

// Fills a folder with files whose bytes depend only on the seed and the order of the list, then
// adds the script, the file list and the version. The script is left out of files.txt, which
// therefore has one line for each generated file.
void WriteSet(const fs::path& dir, const std::vector<std::pair<std::string, size_t>>& files, unsigned seed,
              const std::string& version) {
    std::mt19937_64 random(seed);
    std::string list;
    for (auto& [name, size] : files) {
        std::string bytes(size, '\0');
        // Eight bytes are drawn at a time and min cuts the last piece short: a size of 20 would
        // copy 8, 8 and 4 bytes. The sizes used here are multiples of 8.
        for (size_t i = 0; i < size; i += 8) {
            uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, std::min<size_t>(8, size - i));
        }
        WriteFile(dir / name, bytes);
        // One line per file: name, MD5 and size with bars between them, so a big bundle's line
        // ends in 2097152. The digest is taken from the stored file, which must be written before
        // this line.
        list += name + "|" + Digest(dir / name) + "|" + std::to_string(size) + "\n";
    }
    WriteFile(dir / "lua/luaMain.lua", "luaMain = {}\n");
    WriteFile(dir / "files.txt", list);
    WriteFile(dir / "version.txt", version);
}

void SetUpWorld() {
    World& w = TheWorld();
    // The server pointer doubles as the mark that the world is built, so whichever benchmark runs
    // first pays for the set-up and the rest reuse it.
    if (w.server) return;
    // The process id keeps two runs at the same time out of each other's folders; the removal
    // clears what an ended process with the same id may have left.
    w.dir = fs::temp_directory_path() / ("quon_bench_hotupdate_" + std::to_string(::getpid()));
    fs::remove_all(w.dir);
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 600; ++i) files.push_back({"small/file_" + std::to_string(i) + ".txt", 16 * 1024});
    for (int i = 0; i < 20; ++i) files.push_back({"big/bundle_" + std::to_string(i), 2 * 1024 * 1024});
    // Sorted as text, so big/ comes before small/ and file_10.txt before file_2.txt. Both
    // files.txt and curl's config follow this order.
    std::sort(files.begin(), files.end());
    for (auto& f : files) w.names.push_back(f.first);
    w.serverSet = w.dir / "server";
    w.oldSet = w.dir / "old";
    // Two different seeds with the same names and sizes: the sets differ in content only, so an
    // update has to replace all 620 listed files and sizes alone would show no difference.
    WriteSet(w.serverSet, files, 2, "1.0.0.2");
    WriteSet(w.oldSet, files, 1, "1.0.0.1");
    QuonApp::UpdateServer::Options options;
    options.dir = w.serverSet.string();
    w.server = std::make_unique<QuonApp::UpdateServer>(std::move(options));
    w.server->Start();
}

// The runs take the first loaded object as the screen and the last as Main, so the order of the
// two roots matters. Main starts inactive because its activation is what QuonRun waits for as the
// end of the update.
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

// Needs at least one value, as Median does; main checks that the benchmarks concerned have run
// before it calls either.
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Takes a copy, so sorting leaves the caller's values in run order. Five values give the third
// smallest; an even count gives the upper of the middle two, not their mean.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Filled inside the benchmark loops and read by main, which wants minimum and median across
// iterations, while the library reports one averaged time for them. An empty list of seconds means
// the benchmark did not run.
struct Figures {
    std::vector<double> seconds;
    std::vector<double> commitFrames;  // the longest frame of each run: the one that commits
    double downloadSeconds = 0;        // last run: when every file was stored
    // Each run: from the download's start (the screen enters its downloading state) until every
    // file is stored; what the network threads and the once-a-frame hand-over decide.
    std::vector<double> downloadPhases;
    double longestDownloadFrame = 0;   // last run: what a transfer costs the main thread
    long frames = 0;
};
Figures g_Curl, g_CurlReplacing, g_Quon, g_QuonPaced, g_Copy, g_CopySynced, g_Extraction;

// Curl pairs each url line with the output line after it, so a single process can take the whole
// list and keep its connection open between files. Only the listed files are fetched, not the
// script, list or version.
void WriteCurlConfig(const fs::path& config, const fs::path& out) {
    World& w = TheWorld();
    std::ofstream cfg(config);
    for (auto& name : w.names)
        cfg << "url = \"" << w.server->ResourceBase() << "/" << name << "\"\noutput = \"" << (out / name).string() << "\"\n";
}

// Times one shell command as an iteration of a floor, with one file-system sync after it when
// `sync` is set (the sync is part of the figure).
void TimeCommand(benchmark::State& state, const std::string& command, const fs::path& out, bool sync,
                 Figures& figures) {
    // The clock starts before the shell does, so starting the shell and the command counts towards
    // the figure.
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    if (sync) Platform::DurableFile::SyncFileSystem(out.string());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The error names the command by its first word, giving "curl failed" or "cp failed".
    if (rc != 0) state.SkipWithError((command.substr(0, command.find(' ')) + " failed").c_str());
    state.SetIterationTime(s);
    figures.seconds.push_back(s);
}

// replacing: curl writes over the old set in place, then one sync, as a commit must.
void CurlRun(benchmark::State& state, bool replacing, Figures& figures) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path out = w.dir / "curl_out";
    fs::path config = w.dir / "curl.cfg";
    WriteCurlConfig(config, out);
    for (auto _ : state) {
        // Clearing and refilling the folder happens in the loop but outside the reported time,
        // since only the time TimeCommand hands over counts.
        fs::remove_all(out);
        if (replacing) {
            fs::copy(w.oldSet, out, fs::copy_options::recursive);
            // Flushes the fresh copy of the old set now; otherwise the timed sync would also have
            // to write out these pages, which are not curl's work.
            Platform::DurableFile::SyncFileSystem(out.string());
        }
        // With -f an HTTP error fails the transfer instead of storing the error page as the file;
        // --create-dirs makes the big and small folders, which are missing when the output starts
        // empty.
        TimeCommand(state, "curl -s -f --create-dirs -K " + config.string(), out, replacing, figures);
    }
}

void BM_CurlFloor(benchmark::State& state) { CurlRun(state, false, g_Curl); }
void BM_CurlReplacingFloor(benchmark::State& state) { CurlRun(state, true, g_CurlReplacing); }

// Plays the whole update through the real screen: each iteration puts the old set back, loads the
// scene and steps the engine on this thread until Main becomes active. The time therefore covers
// scene loading, checking, downloading and the commit.
void QuonRun(benchmark::State& state, bool paced, Figures& figures) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path storage = w.dir / "storage";
    Platform::Log::AddSink([](const Platform::LogEntry&) {});  // the flow's log lines go nowhere
    constexpr float kDelta = 1.0f / 60.0f;
    for (auto _ : state) {
        fs::remove_all(storage);
        fs::create_directories(storage);
        fs::copy(w.oldSet, storage / "quon", fs::copy_options::recursive);
        // Writes out the copied old set before the clock starts, so its pending pages do not slow
        // the update's own syncs.
        Platform::DurableFile::SyncFileSystem(storage.string());
        // Each iteration starts from a reset engine, so the pacing, paths, preference, host method
        // and component type are all set again below, before the scene loads.
        Platform::Engine::Reset();
        if (paced) Platform::Engine::Current().SetPacing(Platform::Pacing::Realtime);
        auto& app = Platform::Application::Current();
        app.SetPersistentDataPath(storage.string());
        // This folder is never created, so there is no packaged content to find in this run; the
        // files on hand are those copied into storage.
        app.SetContentFolder((w.dir / "none").string());
        // Records the current app version under this key, as the old set is already in storage.
        // BM_Extraction, which wants the files copied, does not set it.
        Platform::Preferences::Current().SetString("shouldCopyPersistent", app.Version());
        Framework::CAppConst::SetUpdateServer(w.server->BaseUrl());
        auto& host = Platform::NativeHost::Current();
        host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});
        // The scene names the component by a string, so the type has to be registered before
        // LoadScene.
        Framework::CHotUpdate::RegisterType();

        auto t0 = std::chrono::steady_clock::now();
        auto nextFrame = t0;
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(kScene));
        auto main = objects.back();
        auto screen = objects.front()->GetComponent<Framework::CHotUpdate>();
        // Zero in downloadStart and downloaded means not seen yet; each is set once, by the first
        // pass that finds its condition met.
        double downloadStart = 0, downloaded = 0, longestFrame = 0, longestDownloadFrame = 0;
        long frames = 0;
        auto sinceStart = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
        while (!main->ActiveSelf()) {
            ++frames;
            // The state is looked at before each step, so a change made by one step is noted on
            // the next pass. In a paced run that comes after the sleep, up to a frame of 16.7 ms
            // later.
            if (downloadStart == 0 && screen->curState == Framework::CHotUpdate::HUS_正在热更新) downloadStart = sinceStart();
            // Without the test for a positive total, 0 of 0 files would already count as finished
            // before the number of files is known. With the full set the condition is met at 620
            // of 620.
            if (downloaded == 0 && screen->maxHotUpdateNum > 0 && screen->curHotUpdateNum >= screen->maxHotUpdateNum)
                downloaded = sinceStart();
            // Nothing here presses the popup's button, so waiting on for Main could go on for
            // ever.
            if (screen->PopupShown()) {
                state.SkipWithError("the update failed");
                break;
            }
            auto frameStart = std::chrono::steady_clock::now();
            // The engine is told 1/60 s however long the step really took. Unthrottled, time
            // inside the engine can thus run ahead of the clock, and anything that moves by the
            // delta needs less real time than when paced.
            Platform::Engine::Current().Step(kDelta);
            double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            longestFrame = std::max(longestFrame, frame);
            // Tested after the step, while downloaded is still set from the pass before: the
            // frames that bring in the first and the last file both count, and later ones do not.
            if (downloaded == 0 && screen->curHotUpdateNum > 0) longestDownloadFrame = std::max(longestDownloadFrame, frame);
            if (paced) {
                // The deadline moves on from the previous deadline, not from now, so a late frame
                // is caught up. If the first frame takes 40 ms, the deadlines at 16.7 and 33.3 ms
                // pass without sleep and the wait resumes for the one at 50 ms.
                nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kDelta));
                std::this_thread::sleep_until(nextFrame);
            }
        }
        // In a paced run the sleep after the last step is included, because the loop looks at Main
        // only after it.
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        figures.seconds.push_back(s);
        figures.commitFrames.push_back(longestFrame);
        // The replaced set is freed by a worker after the commit; not part of the update's time,
        // but gone before the next run starts.
        Platform::FileRemover::Current().Drain();
        figures.downloadSeconds = downloaded;
        figures.downloadPhases.push_back(downloaded - downloadStart);
        figures.frames = frames;
        figures.longestDownloadFrame = longestDownloadFrame;
        // Main becoming active is not taken as proof: the version in storage must have changed
        // from the old set's 1.0.0.1. The comparison is exact, which works because WriteSet adds
        // no line break.
        std::ifstream version(storage / "quon" / "version.txt");
        std::string v((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
        if (v != "1.0.0.2") state.SkipWithError("the update did not commit");
    }
    Platform::Engine::Reset();
}

void BM_QuonUpdate(benchmark::State& state) { QuonRun(state, false, g_Quon); }

// First-run extraction of the same 621-file set from packaged content into an empty storage
// folder, until the screen goes on to the version check; against `cp -r` with and without one sync.
void CopyRun(benchmark::State& state, bool synced, Figures& figures) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path out = w.dir / "cp_out";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        Platform::DurableFile::SyncFileSystem(out.string());
        // The target quon does not exist yet, so cp makes it the copy itself; if it did exist, cp
        // would put the old folder inside it.
        TimeCommand(state, "cp -r " + w.oldSet.string() + " " + (out / "quon").string(), out, synced, figures);
    }
}

void BM_CopyFloor(benchmark::State& state) { CopyRun(state, false, g_Copy); }
void BM_CopySyncedFloor(benchmark::State& state) { CopyRun(state, true, g_CopySynced); }

// Starts with empty storage and the old set as packaged content, and stops the clock when the
// screen reaches the version check, so no download is part of the figure.
void BM_Extraction(benchmark::State& state) {
    SetUpWorld();
    World& w = TheWorld();
    fs::path storage = w.dir / "extract_storage";
    Platform::Log::AddSink([](const Platform::LogEntry&) {});
    for (auto _ : state) {
        fs::remove_all(storage);
        fs::create_directories(storage);
        Platform::DurableFile::SyncFileSystem(storage.string());
        Platform::Engine::Reset();
        auto& app = Platform::Application::Current();
        app.SetPersistentDataPath(storage.string());
        app.SetContentFolder(w.oldSet.string());
        Framework::CAppConst::SetUpdateServer("http://127.0.0.1:1");  // the version check fails at once
        auto& host = Platform::NativeHost::Current();
        host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});
        Framework::CHotUpdate::RegisterType();
        auto t0 = std::chrono::steady_clock::now();
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(kScene));
        auto screen = objects.front()->GetComponent<Framework::CHotUpdate>();
        // The comparison relies on the state values rising in the order the flow passes through
        // them. A missing component or a popup also ends the loop, and both are reported as a
        // failed extraction below.
        while (screen && screen->curState < Framework::CHotUpdate::HUS_检测热更新 && !screen->PopupShown())
            Platform::Engine::Current().Step(1.0f / 60.0f);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!screen || screen->PopupShown()) state.SkipWithError("the extraction failed");
        state.SetIterationTime(s);
        g_Extraction.seconds.push_back(s);
    }
    Platform::Engine::Reset();
}
void BM_QuonUpdatePaced(benchmark::State& state) { QuonRun(state, true, g_QuonPaced); }

// Manual time makes the library use the seconds given by SetIterationTime, leaving out the
// preparation inside the loops. The fixed five iterations keep the run count equal across the
// figures and give Median a true middle value.
BENCHMARK(BM_CurlFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlReplacingFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonUpdate)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonUpdatePaced)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySyncedFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extraction)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

#include "platform/bundle/BundleBuilder.h"

namespace {
// The iterators read raw bytes, spaces and line breaks included. The extra parentheses around the
// first argument keep the line from being parsed as a function declaration.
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
    // A benchmark filter can leave some of these out, and minimum and median need values, so the
    // comparison is printed only when all four have run.
    if (!g_Curl.seconds.empty() && !g_CurlReplacing.seconds.empty() && !g_Quon.seconds.empty() &&
        !g_QuonPaced.seconds.empty()) {
        auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        const double curl = Median(g_Curl.seconds), replacing = Median(g_CurlReplacing.seconds);
        const double quon = Median(g_Quon.seconds), paced = Median(g_QuonPaced.seconds);
        std::printf("quon, last run: every file stored after %.1f ms, %ld frames; longest frame while files arrive %.2f ms\n",
                    g_Quon.downloadSeconds * 1000, g_Quon.frames, g_Quon.longestDownloadFrame * 1000);
        std::printf("commit frame over %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n", g_Quon.commitFrames.size(),
                    minOf(g_Quon.commitFrames) * 1000, Median(g_Quon.commitFrames) * 1000, maxOf(g_Quon.commitFrames) * 1000);
        std::printf("update of 600 x 16 KiB + 20 x 2 MiB over loopback, %zu runs (min / median):\n", g_Quon.seconds.size());
        std::printf("  curl into an empty folder       %7.1f / %7.1f ms\n", minOf(g_Curl.seconds) * 1000, curl * 1000);
        std::printf("  curl over the old set, one sync %7.1f / %7.1f ms\n", minOf(g_CurlReplacing.seconds) * 1000, replacing * 1000);
        std::printf("  quon                            %7.1f / %7.1f ms\n", minOf(g_Quon.seconds) * 1000, quon * 1000);
        std::printf("  quon at 60 frames a second      %7.1f / %7.1f ms\n", minOf(g_QuonPaced.seconds) * 1000, paced * 1000);
        // The minimum ratio sets the fastest run of each side against the other, not paired runs.
        // A quon median of 450 ms against 500 ms for curl would print 0.90x, within the goal.
        std::printf("ratio against curl into an empty folder: min %.2fx, median %.2fx (goal <= 1.0x)\n",
                    minOf(g_Quon.seconds) / minOf(g_Curl.seconds), quon / curl);
        std::printf("ratio against curl over the old set with one sync: min %.2fx, median %.2fx\n",
                    minOf(g_Quon.seconds) / minOf(g_CurlReplacing.seconds), quon / replacing);
        const double download = Median(g_Quon.downloadPhases), pacedDownload = Median(g_QuonPaced.downloadPhases);
        std::printf("the download, from its start to every file stored (min / median): unthrottled %.1f / %.1f ms, "
                    "at 60 frames a second %.1f / %.1f ms\n",
                    minOf(g_Quon.downloadPhases) * 1000, download * 1000, minOf(g_QuonPaced.downloadPhases) * 1000,
                    pacedDownload * 1000);
        std::printf("paced download against unthrottled: median %.2fx (goal <= 1.5x)\n", pacedDownload / download);
        std::printf("paced update against unthrottled, whole: median %.2fx; paced, last run: every file stored after %.1f ms, "
                    "then the progress bar's catch-up (the gap x 8 a second, at least 8 files a second) and the commit\n",
                    paced / quon, g_QuonPaced.downloadSeconds * 1000);
    }
    // Tested apart from the update's figures, so either group can be run and summarised alone.
    if (!g_Copy.seconds.empty() && !g_CopySynced.seconds.empty() && !g_Extraction.seconds.empty()) {
        std::printf("first-run extraction of the same set, %zu runs (min / median): cp -r %.1f / %.1f ms, "
                    "cp -r and one sync %.1f / %.1f ms, quon %.1f / %.1f ms\n",
                    g_Extraction.seconds.size(), minOf(g_Copy.seconds) * 1000, Median(g_Copy.seconds) * 1000,
                    minOf(g_CopySynced.seconds) * 1000, Median(g_CopySynced.seconds) * 1000,
                    minOf(g_Extraction.seconds) * 1000, Median(g_Extraction.seconds) * 1000);
        std::printf("extraction against cp -r and one sync: median %.2fx; against a bare cp -r: median %.2fx\n",
                    Median(g_Extraction.seconds) / Median(g_CopySynced.seconds),
                    Median(g_Extraction.seconds) / Median(g_Copy.seconds));
    }
    // The server goes first, since its files lie in the folder removed next.
    TheWorld().server.reset();
    fs::remove_all(TheWorld().dir);
    return 0;
}
