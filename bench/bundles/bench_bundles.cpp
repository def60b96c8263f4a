// Bundle cache against reading the same files and decoding the same asset by hand.
//
// A generated graph of 300 bundles (4 KiB to 2 MiB, twenty of them shared dependencies), files in
// the page cache. The cache path loads each bundle synchronously with its dependencies, takes its
// audio clip, then releases everything and steps frames until the unloader has finished. The floor
// reads every file's bytes (open, fstat, read) into one reused buffer, inflates and checks (CRC-32)
// the same deflated entries with zlib, and decodes the same WAV. Goal: the cache within 1.3x of
// the floor.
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/app/Application.h"
#include "platform/bundle/AudioDecode.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/loop/Engine.h"
#include "resources/CResourceMgr.h"

#include "../common/SummaryReporter.h"
#include "../common/TempFolder.h"

namespace fs = std::filesystem;
using namespace Framework;

namespace {

constexpr int kBundles = 300;
constexpr int kShared = 20;

// A deflated member of a bundle file, as its zip central directory describes it.
struct DeflatedEntry {
    size_t dataOffset = 0, compressedSize = 0, size = 0;
    uint32_t crc = 0;
};

struct Set {
    fs::path storage;
    std::vector<std::string> names;
    std::vector<std::vector<DeflatedEntry>> deflated;  // per name
    size_t largestFile = 0, largestEntry = 0;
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

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
    return v;
}

// Walks the central directory (no archive comment: the end record is the last 22 bytes).
std::vector<DeflatedEntry> DeflatedEntries(const std::vector<uint8_t>& zip) {
    std::vector<DeflatedEntry> out;
    const size_t end = zip.size() - 22;
    const size_t count = Le(zip, end + 10, 2);
    size_t at = Le(zip, end + 16, 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t nameLen = Le(zip, at + 28, 2), extraLen = Le(zip, at + 30, 2), commentLen = Le(zip, at + 32, 2);
        if (Le(zip, at + 10, 2) == 8) {
            const size_t local = Le(zip, at + 42, 4);
            DeflatedEntry e;
            e.crc = Le(zip, at + 16, 4);
            e.compressedSize = Le(zip, at + 20, 4);
            e.size = Le(zip, at + 24, 4);
            e.dataOffset = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
            out.push_back(e);
        }
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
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
        static QuonBench::TempFolder folder("quon_bench_bundles");
        s.storage = folder.Path();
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
            s.deflated.push_back(DeflatedEntries(archive));
            s.largestFile = std::max(s.largestFile, archive.size());
            for (const auto& e : s.deflated.back()) s.largestEntry = std::max(s.largestEntry, e.size);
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

// Reads each file into the same buffer and inflates its deflated members into another, checking
// each member's CRC as an archive reader does.
void FloorZlib(benchmark::State& state) {
    const Set& set = TheSet();
    std::vector<uint8_t> file(set.largestFile), entry(set.largestEntry);
    for (auto _ : state) {
        std::vector<Platform::AudioClipPtr> clips;
        for (size_t n = 0; n < set.names.size(); ++n) {
            const int fd = ::open((set.storage / "quon" / set.names[n]).c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            for (size_t got = 0; got < static_cast<size_t>(st.st_size);) {
                const ssize_t r = ::read(fd, file.data() + got, static_cast<size_t>(st.st_size) - got);
                if (r <= 0) break;
                got += static_cast<size_t>(r);
            }
            ::close(fd);
            for (const DeflatedEntry& e : set.deflated[n]) {
                z_stream z{};
                inflateInit2(&z, -MAX_WBITS);
                z.next_in = file.data() + e.dataOffset;
                z.avail_in = static_cast<uInt>(e.compressedSize);
                z.next_out = entry.data();
                z.avail_out = static_cast<uInt>(e.size);
                const int result = inflate(&z, Z_FINISH);
                inflateEnd(&z);
                const uLong crc = crc32(0L, entry.data(), static_cast<uInt>(e.size));
                if (result != Z_STREAM_END || crc != e.crc) state.SkipWithError("a member does not inflate to its CRC");
            }
            clips.push_back(Platform::DecodeWav({set.wav.data(), set.wav.size()}, "clip").clip);
        }
        benchmark::DoNotOptimize(clips.data());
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

BENCHMARK(FloorZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheSync)->Unit(benchmark::kMillisecond);
BENCHMARK(AsyncFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints the ratio of the cache to its floor after the usual table.
int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double cache = reporter.m_Time["CacheSync"];
    if (reporter.m_Time["FloorZlib"] > 0 && cache > 0)
        std::printf("ratio CacheSync/FloorZlib (one reused buffer, zlib inflate and CRC): %.2f (goal: at most 1.30)\n",
                    cache / reporter.m_Time["FloorZlib"]);
    return 0;
}
