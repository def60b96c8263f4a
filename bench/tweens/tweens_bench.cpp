// The tween step over 10,000 running local-position tweens, against a floor: a plain loop that
// advances 10,000 independent motions (own elapsed time and duration each) and writes their eased
// positions (same ease, same objects) straight into the transforms.
// Goal: at most 2x the floor per tween, and no heap allocation per frame in steady state
// (counted through the replaced global operator new).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/Tweens.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;
constexpr float kDuration = 1.0e7f;  // outlasts any run

std::vector<SceneObject*> MakeObjects() {
    std::vector<SceneObject*> objects;
    for (int i = 0; i < kCount; ++i) objects.push_back(SceneObject::Create("o").Get());
    return objects;
}

void BM_Floor(benchmark::State& state) {
    Engine::Reset();
    std::vector<SceneObject*> objects = MakeObjects();
    struct Motion {
        Vec3 from, to;
        float elapsed, duration;
    };
    std::vector<Motion> motions;
    for (int i = 0; i < kCount; ++i) motions.push_back({Vec3(0.0f), Vec3(static_cast<float>(i), 1, 2), 0.0f, kDuration});
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Motion& m = motions[i];
            m.elapsed += kDelta;
            const float e = EaseValue(Ease::OutQuad, m.elapsed / m.duration);
            objects[i]->SetLocalPosition(m.from + (m.to - m.from) * e);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    Engine::Reset();
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

void BM_TweenStep(benchmark::State& state) {
    Engine::Reset();
    std::vector<SceneObject*> objects = MakeObjects();
    TweenEngine& tweens = TweenEngine::Current();
    tweens.Reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        TweenLocalPosition(Handle<SceneObject>(objects[i]), Vec3(static_cast<float>(i), 1, 2), kDuration);
    tweens.Step(kDelta);  // warm: every tween has read its start
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) tweens.Step(kDelta);
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations() * kCount);
    Engine::Reset();
}
BENCHMARK(BM_TweenStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    const double step = reporter.m_Time["BM_TweenStep"];
    if (floor > 0 && step > 0) {
        std::printf("\ntween step per running tween: %.2f ns, floor %.2f ns, ratio %.2fx (goal <= 2x)\n",
                    step * 1000.0 / kCount, floor * 1000.0 / kCount, step / floor);
        std::printf("heap allocations per frame in steady state: %.2f (goal 0)\n",
                    reporter.m_Counters["BM_TweenStep/allocs_per_frame"]);
    }
    return 0;
}
