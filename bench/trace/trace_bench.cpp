// A frame of the demo's game (its scripts, pages, lists, sounds and tweens, packed from
// examples/demo) with the frame trace off and on, in the same run. Goal: a traced frame costs at
// most 1.2x an untraced one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/CMain.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/loop/Trace.h"
#include "platform/scene/SceneObject.h"

#include "../common/SummaryReporter.h"
#include "../common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

QuonBench::TempFolder& Folder() {
    static QuonBench::TempFolder folder("quon_bench_trace");
    return folder;
}

const fs::path& Storage() {
    static const fs::path storage = [] {
        fs::path s = Folder().Path() / "storage";
        Platform::PackOptions pack;
        pack.source = std::string(QUON_SOURCE_DIR) + "/examples/demo";
        pack.output = (s / "quon").string();
        if (!Platform::PackResourceSet(pack).ok) std::fprintf(stderr, "cannot pack the demo\n");
        return s;
    }();
    return storage;
}

// The demo's game started and a few seconds in, so its pages are open and its lists full.
void StartGame() {
    Platform::Engine::Reset();
    Platform::Application::Current().SetPersistentDataPath(Storage().string());
    Platform::SceneObject::Create("Main")->AddComponent<Framework::CMain>();
    if (!Framework::CMain::Instance || !Framework::CMain::Instance->IsInitFramework())
        std::fprintf(stderr, "the demo's game did not start\n");
    Platform::Engine::Current().StepFrames(180, 1.0f / 60);
}

// The same stretch of the game (600 frames after the first three seconds) run untraced and
// traced, twice each in turns, after one untimed run that pays what only a first run pays.
double RunGame(bool traced, const fs::path& trace) {
    StartGame();
    if (traced) Platform::Trace::Start(trace.string());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) Platform::Engine::Current().Step(1.0f / 60);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 600;
    if (traced) Platform::Trace::Stop();
    Platform::Engine::Reset();
    return us;
}

void BM_DemoFrames(benchmark::State& state) {
    // The game's log is not the bench's output (errors still are).
    Platform::Log::AddSink([](const Platform::LogEntry& e) {
        if (e.level == Platform::LogLevel::Error) std::fprintf(stderr, "%s\n", e.message.c_str());
    });
    const fs::path trace = Folder().Path() / "trace.json";
    RunGame(false, trace);
    double untraced = 0, traced = 0;
    for (auto _ : state) {
        untraced += RunGame(false, trace);
        traced += RunGame(true, trace);
    }
    state.counters["untraced_us"] = untraced / double(state.iterations());
    state.counters["traced_us"] = traced / double(state.iterations());
    fs::remove(trace);
    Platform::Log::RemoveAllSinks();
}
BENCHMARK(BM_DemoFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double plain = reporter.m_Counters["BM_DemoFrames/iterations:3/untraced_us"];
    const double traced = reporter.m_Counters["BM_DemoFrames/iterations:3/traced_us"];
    if (plain > 0 && traced > 0)
        std::printf("\ndemo frame: %.1f us untraced, %.1f us traced, ratio %.2fx (goal <= 1.2x)\n", plain, traced,
                    traced / plain);
    return 0;
}
