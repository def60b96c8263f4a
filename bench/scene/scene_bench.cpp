// A whole engine frame with 10,000 components that have only a per-frame step, against a floor:
// a plain loop making the same 10,000 virtual calls on the same components, prefetching as the
// walk does (and, for reference, the same loop without). Then the same frame while 1% of them
// are switched off and on before each frame, half of them leaving for a frame and coming back,
// and the frame with 10,000 idle components beside them.
// Goal: at most 1.3x the floor, and no heap allocation per frame in steady state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

// Outside an anonymous namespace, so the compiler cannot prove the floor's call has one target
// and turn it into a direct one (nor guess it: see CMakeLists.txt): both loops make real virtual
// calls.
namespace QuonBench {
// On a line of its own: where the allocator puts it would otherwise decide whether each one
// spans one cache line or two, and so whether 10,000 of them fit the cache, moving both
// measurements by a quarter from one build to the next.
struct alignas(64) Ticker : Platform::Component {
    int ticks = 0;
    void OnUpdate() override { ++ticks; }
    virtual void Tick() { ++ticks; }  // the floor's call: same object, same work
};
}  // namespace QuonBench

namespace {

using namespace Platform;
using QuonBench::Ticker;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;

// Both measure the same objects, made once, so the heap layout is the same for both.
const std::vector<Ticker*>& Tickers() {
    static const std::vector<Ticker*> tickers = [] {
        std::vector<Ticker*> made;
        for (int i = 0; i < kCount; ++i) made.push_back(SceneObject::Create("o")->AddComponent<Ticker>());
        return made;
    }();
    return tickers;
}

void BM_Floor(benchmark::State& state) {
    const std::vector<Ticker*>& tickers = Tickers();
    for (auto _ : state) {
        for (Ticker* t : tickers) t->Tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// The same loop asking for each component's line sixteen calls ahead, as the scene's walk does:
// the floor of the walk's own shape, so what it costs beyond its calls shows.
void BM_FloorPrefetched(benchmark::State& state) {
    const std::vector<Ticker*>& tickers = Tickers();
    constexpr size_t kAhead = 16;
    for (auto _ : state) {
        for (size_t i = 0; i < tickers.size(); ++i) {
            if (i + kAhead < tickers.size()) __builtin_prefetch(tickers[i + kAhead]);
            tickers[i]->Tick();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloorPrefetched)->Unit(benchmark::kMicrosecond);

// Steps frames and counts the heap allocations they make.
void StepMeasured(benchmark::State& state, const std::function<void()>& beforeEach = {}) {
    Engine& engine = Engine::Current();
    engine.StepFrames(2, kDelta);  // warm: started, and the steps they lack are known
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        if (beforeEach) beforeEach();
        engine.Step(kDelta);
    }
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Frame(benchmark::State& state) {
    Tickers();
    StepMeasured(state);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// The same frame while 1% of the stepping components are switched off and 1% back on before
// each frame, spread over the list: what keeping the lists to ready components costs.
void BM_FrameWithToggles(benchmark::State& state) {
    const std::vector<Ticker*>& tickers = Tickers();
    constexpr size_t kToggled = kCount / 100;
    size_t round = 0;
    auto toggle = [&](size_t r, bool enabled) {
        for (size_t i = 0; i < kToggled; ++i) tickers[(i * 100 + r * 37) % kCount]->SetEnabled(enabled);
    };
    StepMeasured(state, [&] {
        if (round > 0) toggle(round - 1, true);
        toggle(round++, false);
    });
    if (round > 0) toggle(round - 1, true);
}
BENCHMARK(BM_FrameWithToggles)->Unit(benchmark::kMicrosecond);

// Half of them leave at once (their objects deactivated) for a frame and come back for the
// next, as a screen that hides its content does: the lists' bulk changes, beside two frames.
void BM_HalfOffAndOn(benchmark::State& state) {
    const std::vector<Ticker*>& tickers = Tickers();
    auto setHalf = [&](bool active) {
        for (size_t i = 0; i < tickers.size(); i += 2) tickers[i]->Object().SetSwitchedOn(active);
    };
    Engine& engine = Engine::Current();
    for (auto _ : state) {
        setHalf(false);
        engine.Step(kDelta);
        setHalf(true);
        engine.Step(kDelta);
    }
}
BENCHMARK(BM_HalfOffAndOn)->Unit(benchmark::kMicrosecond);

// The same frame with as many idle components beside them (half disabled, half on inactive
// objects), made after the others so those keep their heap layout: idle ones must cost nothing.
void BM_FrameWithIdle(benchmark::State& state) {
    Tickers();
    static const bool made = [] {
        for (int i = 0; i < kCount; ++i) {
            Handle<SceneObject> object = SceneObject::Create("idle");
            Ticker* ticker = object->AddComponent<Ticker>();
            if (i % 2)
                ticker->SetEnabled(false);
            else
                object->SetSwitchedOn(false);
        }
        return true;
    }();
    (void)made;
    StepMeasured(state);
}
BENCHMARK(BM_FrameWithIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    const double prefetched = reporter.m_Time["BM_FloorPrefetched"];
    const double frame = reporter.m_Time["BM_Frame"];
    if (floor > 0 && prefetched > 0 && frame > 0) {
        // The goal is weighed against the floor of the walk's own shape: the plain loop waits on
        // every component's line, so against it the walk looks better than it is.
        std::printf("\nframe per component with a per-frame step: %.2f ns, floor %.2f ns (the same calls, prefetching "
                    "as the walk does), ratio %.2fx (goal <= 1.3x)\n",
                    frame * 1000.0 / kCount, prefetched * 1000.0 / kCount, frame / prefetched);
        std::printf("against the plain loop of the same calls (%.2f ns): ratio %.2fx\n", floor * 1000.0 / kCount,
                    frame / floor);
        std::printf("heap allocations per frame in steady state: %.2f (goal 0)\n",
                    reporter.m_Counters["BM_Frame/allocs_per_frame"]);
        const double toggles = reporter.m_Time["BM_FrameWithToggles"];
        const double idle = reporter.m_Time["BM_FrameWithIdle"];
        if (toggles > 0)
            std::printf("the same with 1%% of them switched off and 1%% on before each frame: ratio %.2fx, %.2f allocations a frame (goal 0)\n",
                        toggles / prefetched, reporter.m_Counters["BM_FrameWithToggles/allocs_per_frame"]);
        if (idle > 0)
            std::printf("the same with %d idle components beside them: ratio %.2fx\n", kCount, idle / prefetched);
        const double halves = reporter.m_Time["BM_HalfOffAndOn"];
        if (halves > 0)
            std::printf("half of them off for a frame and on for the next: %.1f us, %.2fx two plain frames\n", halves,
                        halves / (2 * frame));
    }
    return 0;
}
