// Bundle cache against reading the same files and decoding the same asset by hand.
//
// A generated graph of 300 bundles (4 KiB to 2 MiB, twenty of them shared dependencies), files in
// the page cache. The cache path loads each bundle synchronously with its dependencies, takes its
// audio clip, then releases everything and steps frames until the unloader has finished. The floor
// reads every file's bytes and decodes the same WAV. Goal: the cache within 2x of the floor.
// The asynchronous path is paced at one bundle per frame: AsyncFrames reports the frames used and
// checks that every frame with a queued request has a read in flight, and that no frame waits
// for a read (the longest frame against the longest read). Frames there last 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/app/Application.h"
#include "platform/bundle/AudioDecode.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/loop/Engine.h"
#include "resources/CResourceMgr.h"

namespace fs = std::filesystem;
using namespace Framework;

namespace {

constexpr int kBundles = 300;
constexpr int kShared = 20;

struct Set {
    fs::path storage;
    std::vector<std::string> names;
    std::vector<uint8_t> wav;
    size_t totalBytes = 0;
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

std::vector<uint8_t> ToneWav() {
    std::vector<uint8_t> data;
    for (int i = 0; i < 4000; ++i) {
        const auto s = static_cast<int16_t>(9000 * std::sin(i * 0.3));
        data.push_back(uint8_t(s));
        data.push_back(uint8_t(s >> 8));
    }
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    auto put32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(x >> (8 * i))); };
    auto put16 = [&](uint16_t x) { w.push_back(uint8_t(x)); w.push_back(uint8_t(x >> 8)); };
    put32(36 + uint32_t(data.size()));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    put32(16); put16(1); put16(1); put32(8000); put32(16000); put16(2); put16(16);
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    put32(uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

const Set& TheSet() {
    static Set set = [] {
        Set s;
        s.storage = fs::temp_directory_path() / "quon_bench_bundles";
        fs::remove_all(s.storage);
        fs::create_directories(s.storage / "quon");
        s.wav = ToneWav();
        std::mt19937 rng(7);
        const size_t sizes[] = {4 << 10, 16 << 10, 64 << 10, 256 << 10, 2 << 20};
        Platform::BundleManifest manifest;
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = (i < kShared ? "shared_" : "bundle_") + std::to_string(i);
            // Mostly small bundles, a few large ones: weights 40/30/15/10/5 percent.
            const int roll = static_cast<int>(rng() % 100);
            const size_t size = sizes[roll < 40 ? 0 : roll < 70 ? 1 : roll < 85 ? 2 : roll < 95 ? 3 : 4];
            std::vector<uint8_t> payload(size);
            for (auto& b : payload) b = uint8_t(rng());
            // Stored payload (like a compressed texture) and a deflated clip.
            auto archive = Platform::BuildBundleArchive(name, {{"payload.ogg", payload}, {"clip.wav", s.wav}});
            s.totalBytes += archive.size();
            std::ofstream(s.storage / "quon" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
            std::vector<std::string> deps;
            if (i >= kShared) {
                const int a = static_cast<int>(rng() % kShared), b = static_cast<int>(rng() % kShared);
                deps.push_back("shared_" + std::to_string(a));
                if (b != a) deps.push_back("shared_" + std::to_string(b));
            }
            manifest.Add(name, deps);
            s.names.push_back(name);
        }
        const auto text = manifest.ToJson();
        auto archive = Platform::BuildBundleArchive("manifest", {{"manifest.json", {text.begin(), text.end()}}});
        std::ofstream(s.storage / "quon/manifest", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        return s;
    }();
    return set;
}

CResourceMgr& FreshManager(const Set& set) {
    Platform::Engine::Reset();
    Platform::Application::Current().SetPersistentDataPath(set.storage.string());
    CResourceMgr::Instance().Init();
    return CResourceMgr::Instance();
}

void Floor(benchmark::State& state) {
    const Set& set = TheSet();
    for (auto _ : state) {
        // Held until the end, as the cache holds every bundle until they are all released.
        std::vector<std::vector<uint8_t>> files;
        std::vector<Platform::AudioClipPtr> clips;
        for (const auto& name : set.names) {
            files.push_back(ReadAll(set.storage / "quon" / name));
            clips.push_back(Platform::DecodeWav({set.wav.data(), set.wav.size()}, "clip").clip);
        }
        benchmark::DoNotOptimize(files.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.totalBytes));
}

void CacheSync(benchmark::State& state) {
    const Set& set = TheSet();
    for (auto _ : state) {
        state.PauseTiming();
        CResourceMgr& mgr = FreshManager(set);
        state.ResumeTiming();
        for (const auto& name : set.names) benchmark::DoNotOptimize(mgr.LoadAudio(name, "clip").get());
        for (const auto& name : set.names) mgr.UnloadAssetBundle(name);
        while (!mgr.DelGameAssets().empty() || mgr.IsDeleting()) Platform::Engine::Current().Step(0.016f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.totalBytes));
    Platform::Engine::Reset();
}

void AsyncFrames(benchmark::State& state) {
    const Set& set = TheSet();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        CResourceMgr& mgr = FreshManager(set);
        int done = 0;
        for (const auto& name : set.names) {
            auto info = std::make_shared<CLoadInfo>();
            info->assetBundleName = name;
            info->assetBundlePath = set.storage.string() + "/quon/" + name;
            info->loadCompleted = [&done](auto&&...) { ++done; };
            mgr.LoadResObject(info, true);
        }
        int frames = 0, idleFrames = 0;
        double longestFrame = 0;
        while (done < kBundles) {
            const size_t queuedBefore = mgr.AsyncQueueLength();
            const bool loadingBefore = mgr.IsAsyncLoading();
            const auto start = Clock::now();
            Platform::Engine::Current().Step(0.001f);
            longestFrame = std::max(longestFrame, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ++frames;
            // With requests queued, a read is in flight at the frame's start or one starts in it.
            const bool started = mgr.AsyncQueueLength() < queuedBefore;
            if (queuedBefore > 0 && !loadingBefore && !started) ++idleFrames;
            // The rest of a 1 ms frame: the read proceeds meanwhile on the worker.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1));
        }
        // The longest read, done by hand: a frame that waited for one would take at least this.
        double longestRead = 0;
        for (const auto& name : set.names) {
            const auto start = Clock::now();
            auto bytes = ReadAll(set.storage / "quon" / name);
            benchmark::DoNotOptimize(bytes.data());
            longestRead = std::max(longestRead, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.counters["frames"] = frames;
        state.counters["frames_per_bundle"] = double(frames) / kBundles;
        state.counters["idle_frames_with_queue"] = idleFrames;
        state.counters["longest_frame_ms"] = longestFrame;
        state.counters["longest_read_ms"] = longestRead;
    }
    Platform::Engine::Reset();
}

}  // namespace

BENCHMARK(Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheSync)->Unit(benchmark::kMillisecond);
BENCHMARK(AsyncFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints the ratio of the cache to the floor after the usual table.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Collect : benchmark::ConsoleReporter {
        std::map<std::string, double> times;
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.times.count("Floor") && reporter.times.count("CacheSync"))
        std::printf("ratio CacheSync/Floor: %.2f (goal: at most 2.00)\n", reporter.times["CacheSync"] / reporter.times["Floor"]);
    benchmark::Shutdown();
    return 0;
}
