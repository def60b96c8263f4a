// An update of 600 changed files of 16 KiB and 8 of 2 MiB from nginx on loopback, with the
// program's own pacing (the one `quon run` uses: frames as fast as possible, none ahead of the wall
// clock while a transfer is in flight), against floors measured in the same run on the same files:
// `curl --parallel --parallel-max 6` into an empty folder followed by one `sync -f` of it (the
// floor of a durable fetch), the same without the sync, and one curl fetching the files one after
// another. quon's figure includes its commit (renames, list and version written atomically, its
// syncs). Goals: quon at most 1.5x the parallel curl with its sync; while files remain, at least 5
// of the 6 allowed transfers in flight on average; the download at 60 frames a second (its start
// to every file stored) within 1.5x of the unthrottled one. The paced update as a whole also waits
// for the progress bar, whose catch-up speed the update screen defines (the gap x 8 a second):
// after a fast download that is most of a second, printed beside it.
// The start of `quon run --frames 1` against a refused server, on a small set already extracted,
// against `curl -s file://` of one file (a process that starts and reads a file): at most 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstring>
#include <string>
#include <thread>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/CAppConst.h"
#include "hotupdate/CHotUpdate.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneData.h"
#include "platform/net/DurableFile.h"
#include "platform/net/FileRemover.h"
#include "platform/net/HttpService.h"

#include "../common/TempFolder.h"
#include "../common/UpdateScreenScene.h"
#include "tests/platform/net/LoopbackNginx.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct World {
    fs::path dir;
    fs::path serverSet, oldSet;
    std::vector<std::string> names;
    QuonTest::LoopbackNginx nginx;
    std::string BaseUrl() const { return nginx.Base(); }
    std::string ResourceBase() const { return BaseUrl() + "/quon/quon_yomira_gn2/res/1.0.0.2"; }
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

fs::path FreshFolder() {
    static QuonBench::TempFolder folder("quon_bench_hotupdate");
    return folder.Path();
}

// False when there is no update server (nginx missing or not starting).
bool SetUpWorld() {
    World& w = TheWorld();
    if (w.nginx.Running()) return true;
    if (w.dir.empty()) w.dir = FreshFolder();
    // nginx's workers (another user when started as root) read the tree.
    fs::permissions(w.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 600; ++i) files.push_back({"small/file_" + std::to_string(i) + ".txt", 16 * 1024});
    for (int i = 0; i < 8; ++i) files.push_back({"big/bundle_" + std::to_string(i), 2 * 1024 * 1024});
    std::sort(files.begin(), files.end());
    w.names.clear();
    for (auto& f : files) w.names.push_back(f.first);
    w.serverSet = w.dir / "tree/quon/quon_yomira_gn2/res/1.0.0.2";
    w.oldSet = w.dir / "old";
    WriteSet(w.serverSet, files, 2, "1.0.0.2");
    WriteSet(w.oldSet, files, 1, "1.0.0.1");
    const std::string base = w.ResourceBase();
    WriteFile(w.dir / "tree/quon/quon_yomira_gn2/update_control.txt",
              "1.0.0.2\n1.0.0.2\n" + base + "\n" + base + "\n\n\n");
    if (!QuonTest::LoopbackNginx::Installed()) return false;
    if (!w.nginx.Start(w.dir / "tree", w.dir / "nginx", {2, false, ""})) {
        std::fprintf(stderr, "nginx did not start: %s\n", w.nginx.ErrorLog().c_str());
        w.nginx.Stop();
        return false;
    }
    return true;
}

// Needs at least one value, as Median does; main checks that the benchmarks concerned have run
// before it calls either.
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Takes a copy, so sorting leaves the caller's values in run order. Five values give the third
// smallest; an even count gives the upper of the middle two, not their mean.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> seconds;
    std::vector<double> commitFrames;  // the longest frame of each run: the one that commits
    double downloadSeconds = 0;        // last run: when every file was stored
    // Each run: from the download's start (the screen enters its downloading state) until every
    // file is stored; what the network threads and the once-a-frame hand-over decide.
    std::vector<double> downloadPhases;
    // Each run: transfers on the wire, averaged over the wall time while files wait to be started
    // (sampled every 100 us from another thread; a trace's counter samples once a frame).
    std::vector<double> inFlight;
    double longestDownloadFrame = 0;   // last run: what a transfer costs the main thread
    long frames = 0;
};
Figures g_CurlSequential, g_CurlParallel, g_CurlParallelSynced, g_Quon, g_QuonPaced, g_Copy, g_CopySynced,
    g_Extraction, g_RefusedStart, g_CurlFile;

void WriteCurlConfig(const fs::path& config, const fs::path& out) {
    World& w = TheWorld();
    std::ofstream cfg(config);
    for (auto& name : w.names)
        cfg << "url = \"" << w.ResourceBase() << "/" << name << "\"\noutput = \"" << (out / name).string() << "\"\n";
}

// Times one shell command as an iteration of a floor.
void TimeCommand(benchmark::State& state, const std::string& command, Figures& figures) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError((command.substr(0, command.find(' ')) + " failed").c_str());
    state.SetIterationTime(s);
    figures.seconds.push_back(s);
}

// curl fetching every file into an empty folder: one after another, or six at a time; synced:
// then one `sync -f` of the folder's file system.
void CurlRun(benchmark::State& state, bool parallel, bool synced, Figures& figures) {
    if (!SetUpWorld()) {
        state.SkipWithError("no nginx to serve the update");
        return;
    }
    World& w = TheWorld();
    fs::path out = w.dir / "curl_out";
    fs::path config = w.dir / "curl.cfg";
    WriteCurlConfig(config, out);
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        Platform::DurableFile::SyncFileSystem(out.string());
        std::string command = std::string("curl -s --no-progress-meter -f --create-dirs ") + (parallel ? "--parallel --parallel-max 6 " : "") +
                              "-K " + config.string();
        if (synced) command += " && sync -f " + out.string();
        TimeCommand(state, command, figures);
    }
}

void BM_CurlSequentialFloor(benchmark::State& state) { CurlRun(state, false, false, g_CurlSequential); }
void BM_CurlParallelFloor(benchmark::State& state) { CurlRun(state, true, false, g_CurlParallel); }
void BM_CurlParallelSyncedFloor(benchmark::State& state) { CurlRun(state, true, true, g_CurlParallelSynced); }

void QuonRun(benchmark::State& state, bool paced, Figures& figures) {
    if (!SetUpWorld()) {
        state.SkipWithError("no nginx to serve the update");
        return;
    }
    World& w = TheWorld();
    fs::path storage = w.dir / "storage";
    Platform::Log::AddSink([](const Platform::LogEntry&) {});  // the flow's log lines go nowhere
    constexpr float kDelta = 1.0f / 60.0f;
    for (auto _ : state) {
        fs::remove_all(storage);
        fs::create_directories(storage);
        fs::copy(w.oldSet, storage / "quon", fs::copy_options::recursive);
        Platform::DurableFile::SyncFileSystem(storage.string());
        Platform::Engine::Reset();
        // As `quon run` runs: unpaced, or paced to the wall clock by the caller.
        Platform::Engine::Current().SetPacing(paced ? Platform::Pacing::Realtime : Platform::Pacing::Unpaced);
        auto& app = Platform::Application::Current();
        app.SetPersistentDataPath(storage.string());
        app.SetContentFolder((w.dir / "none").string());
        Platform::Preferences::Current().SetString("shouldCopyPersistent", app.Version());
        Framework::CAppConst::SetUpdateServer(w.BaseUrl());
        auto& host = Platform::NativeHost::Current();
        host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});

        auto t0 = std::chrono::steady_clock::now();
        auto nextFrame = t0;
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(UpdateScreenScene()));
        auto main = objects.back();
        auto screen = objects.front()->FindComponent<Framework::CHotUpdate>();
        double downloadStart = 0, downloaded = 0, longestFrame = 0, longestDownloadFrame = 0;
        double inFlightTime = 0, inFlightSum = 0;  // the sampler's
        std::atomic<bool> stopSampling{false};
        std::thread sampler;
        long frames = 0;
        auto sinceStart = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
        while (!main->SwitchedOn()) {
            ++frames;
            if (downloadStart == 0 && screen->curState == Framework::CHotUpdate::HUS_正在热更新) downloadStart = sinceStart();
            if (downloaded == 0 && screen->maxHotUpdateNum > 0 && screen->curHotUpdateNum >= screen->maxHotUpdateNum)
                downloaded = sinceStart();
            if (screen->PopupShown()) {
                state.SkipWithError("the update failed");
                break;
            }
            auto frameStart = std::chrono::steady_clock::now();
            Platform::Engine::Current().Step(kDelta);
            double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            longestFrame = std::max(longestFrame, frame);
            if (downloaded == 0 && screen->curHotUpdateNum > 0) longestDownloadFrame = std::max(longestDownloadFrame, frame);
            auto* http = Platform::Engine::Current().FindService<Platform::HttpService>();
            if (paced) {
                nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kDelta));
                std::this_thread::sleep_until(nextFrame);
            } else if (http) {
                http->WaitForActivity(1);  // as `quon run` does between frames
            }
            if (http && !sampler.joinable())
                sampler = std::thread([&, http] {
                    // While files wait to be started: the window's fill, sampled every 100 us.
                    while (!stopSampling.load(std::memory_order_relaxed)) {
                        if (http->TransfersWaiting() > 0) {
                            inFlightSum += static_cast<double>(http->TransfersRunning());
                            inFlightTime += 1;
                        }
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                });
        }
        stopSampling = true;
        if (sampler.joinable()) sampler.join();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        figures.seconds.push_back(s);
        figures.commitFrames.push_back(longestFrame);
        // The replaced set is freed by a worker after the commit; not part of the update's time,
        // but gone before the next run starts.
        Platform::FileRemover::Current().Drain();
        figures.downloadSeconds = downloaded;
        figures.downloadPhases.push_back(downloaded - downloadStart);
        figures.inFlight.push_back(inFlightTime > 0 ? inFlightSum / inFlightTime : 0.0);
        figures.frames = frames;
        figures.longestDownloadFrame = longestDownloadFrame;
        std::ifstream version(storage / "quon" / "version.txt");
        std::string v((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
        if (v != "1.0.0.2") state.SkipWithError("the update did not commit");
    }
    Platform::Engine::Reset();
}

void BM_QuonUpdate(benchmark::State& state) { QuonRun(state, false, g_Quon); }

// ---- the start against a refused server ----

// The smallest packaged set, extracted once before the timed runs.
fs::path StartContent() {
    World& w = TheWorld();
    if (w.dir.empty()) w.dir = FreshFolder();
    const fs::path content = w.dir / "start_content";
    if (fs::exists(content)) return content;
    const std::string lua = "luaMain = {}\nfunction luaMain:init() end\nfunction luaMain:onUpdate() end\n"
                            "function luaMain:onCoUpdate() end\nfunction luaMain:onFixedUpdate() end\n"
                            "function luaMain:onLateUpdate() end\n";
    WriteFile(content / "lua/luaMain.lua", lua);
    WriteFile(content / "files.txt", "lua/luaMain.lua|" + Digest(content / "lua/luaMain.lua") + "|" +
                                         std::to_string(lua.size()) + "\n");
    WriteFile(content / "version.txt", "1.0.0.1");
    return content;
}

void BM_QuonStartRefused(benchmark::State& state) {
    World& w = TheWorld();
    const fs::path content = StartContent();
    const std::string command = std::string(QUON_PROGRAM) + " run --content " + content.string() + " --storage " +
                                (w.dir / "start_storage").string() + " --server http://127.0.0.1:1 --frames 1 >/dev/null";
    if (std::system(command.c_str()) != 0) state.SkipWithError("quon run failed");  // extracts the set
    for (auto _ : state) TimeCommand(state, command, g_RefusedStart);
}

void BM_CurlFileFloor(benchmark::State& state) {
    const fs::path content = StartContent();
    const std::string command = "curl -s file://" + (content / "lua/luaMain.lua").string() + " >/dev/null";
    for (auto _ : state) TimeCommand(state, command, g_CurlFile);
}

// First-run extraction of the same 621-file set from packaged content into an empty storage
// folder, until the screen goes on to the version check; against `cp -r` with and without one sync.
void CopyRun(benchmark::State& state, bool synced, Figures& figures) {
    if (!SetUpWorld()) {
        state.SkipWithError("no nginx to serve the update");
        return;
    }
    World& w = TheWorld();
    fs::path out = w.dir / "cp_out";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        Platform::DurableFile::SyncFileSystem(out.string());
        TimeCommand(state, "cp -r " + w.oldSet.string() + " " + (out / "quon").string() + (synced ? " && sync -f " + out.string() : ""),
                    figures);
    }
}

void BM_CopyFloor(benchmark::State& state) { CopyRun(state, false, g_Copy); }
void BM_CopySyncedFloor(benchmark::State& state) { CopyRun(state, true, g_CopySynced); }

void BM_Extraction(benchmark::State& state) {
    if (!SetUpWorld()) {
        state.SkipWithError("no nginx to serve the update");
        return;
    }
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
        auto t0 = std::chrono::steady_clock::now();
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(UpdateScreenScene()));
        auto screen = objects.front()->FindComponent<Framework::CHotUpdate>();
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

BENCHMARK(BM_CurlSequentialFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlParallelFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlParallelSyncedFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonUpdate)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonUpdatePaced)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySyncedFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extraction)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlFileFloor)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuonStartRefused)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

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
    if (!g_CurlParallelSynced.seconds.empty() && !g_CurlParallel.seconds.empty() && !g_Quon.seconds.empty() &&
        !g_QuonPaced.seconds.empty()) {
        auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        const double synced = Median(g_CurlParallelSynced.seconds), parallel = Median(g_CurlParallel.seconds);
        const double quon = Median(g_Quon.seconds), paced = Median(g_QuonPaced.seconds);
        std::printf("quon, last run: every file stored after %.1f ms, %ld frames; longest frame while files arrive %.2f ms\n",
                    g_Quon.downloadSeconds * 1000, g_Quon.frames, g_Quon.longestDownloadFrame * 1000);
        std::printf("commit frame over %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n", g_Quon.commitFrames.size(),
                    minOf(g_Quon.commitFrames) * 1000, Median(g_Quon.commitFrames) * 1000, maxOf(g_Quon.commitFrames) * 1000);
        std::printf("update of 600 x 16 KiB + 8 x 2 MiB from nginx over loopback, %zu runs (min / median):\n",
                    g_Quon.seconds.size());
        if (!g_CurlSequential.seconds.empty())
            std::printf("  curl, one file after another          %7.1f / %7.1f ms\n", minOf(g_CurlSequential.seconds) * 1000,
                        Median(g_CurlSequential.seconds) * 1000);
        std::printf("  curl --parallel-max 6                 %7.1f / %7.1f ms\n", minOf(g_CurlParallel.seconds) * 1000,
                    parallel * 1000);
        std::printf("  curl --parallel-max 6, then sync -f   %7.1f / %7.1f ms\n", minOf(g_CurlParallelSynced.seconds) * 1000,
                    synced * 1000);
        std::printf("  quon (unpaced, as quon run)           %7.1f / %7.1f ms\n", minOf(g_Quon.seconds) * 1000, quon * 1000);
        std::printf("  quon at 60 frames a second            %7.1f / %7.1f ms\n", minOf(g_QuonPaced.seconds) * 1000, paced * 1000);
        std::printf("quon against parallel curl and one sync -f: min %.2fx, median %.2fx (goal <= 1.5x)\n",
                    minOf(g_Quon.seconds) / minOf(g_CurlParallelSynced.seconds), quon / synced);
        std::printf("quon against parallel curl without the sync: min %.2fx, median %.2fx\n",
                    minOf(g_Quon.seconds) / minOf(g_CurlParallel.seconds), quon / parallel);
        std::printf("transfers in flight while files remain (of %d): min %.2f, median %.2f (goal >= 5)\n",
                    Framework::CHotUpdate::kDownloadsInFlight, minOf(g_Quon.inFlight), Median(g_Quon.inFlight));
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
    if (!g_RefusedStart.seconds.empty() && !g_CurlFile.seconds.empty())
        std::printf("quon run --frames 1 against a refused server: %.1f / %.1f ms (min / median), curl -s file:// "
                    "%.1f / %.1f ms; ratio min %.2fx, median %.2fx (goal <= 3x)\n",
                    minOf(g_RefusedStart.seconds) * 1000, Median(g_RefusedStart.seconds) * 1000,
                    minOf(g_CurlFile.seconds) * 1000, Median(g_CurlFile.seconds) * 1000,
                    minOf(g_RefusedStart.seconds) / minOf(g_CurlFile.seconds),
                    Median(g_RefusedStart.seconds) / Median(g_CurlFile.seconds));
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
    TheWorld().nginx.Stop();
    return 0;
}
