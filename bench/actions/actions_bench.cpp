// CActionMgr.Update over 10,000 running containers, each holding one delay that never finishes,
// against a floor: one virtual call on each of 10,000 heap objects of three types, mixed.
// Goal: at most 2x the floor per container, and no heap allocation per frame in steady state
// (counted through the replaced global operator new).
//
// The container and delay here are shaped like the framework's sequence and delay actions
// (a pooled container stepping its current child through the action contract).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "actions/CActionMgr.h"
#include "actions/CDelayAction.h"
#include "actions/CMoveAction.h"
#include "actions/CScaleAction.h"
#include "actions/CSequenceContainer.h"
#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/TweenEngine.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Framework;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;

// ---- floor ----

struct Base {
    virtual ~Base() = default;
    virtual bool Step(float t) = 0;
};
struct A final : Base {
    float v = 0;
    bool Step(float t) override { return (v += t) < 0; }
};
struct B final : Base {
    double v = 0;
    bool Step(float t) override { return (v += t * 2) < 0; }
};
struct C final : Base {
    int n = 0;
    float v = 0;
    bool Step(float t) override { return (v += t * static_cast<float>(++n)) < 0; }
};

void BM_Floor(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<std::unique_ptr<Base>> objects;
    for (int i = 0; i < kCount; ++i) {
        switch (rng() % 3) {
            case 0: objects.push_back(std::make_unique<A>()); break;
            case 1: objects.push_back(std::make_unique<B>()); break;
            default: objects.push_back(std::make_unique<C>()); break;
        }
    }
    for (auto _ : state) {
        bool any = false;
        for (auto& o : objects) any |= o->Step(kDelta);
        benchmark::DoNotOptimize(any);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// ---- the action manager ----

struct BenchDelay final : CPooledAction<BenchDelay> {
    float duration = 0;
    float elapsed = 0;
    bool OnExecute(float t) override { return (elapsed += t) >= duration; }
    void Reset() override { elapsed = 0; }
    void OnRecycle() override { elapsed = duration = 0; }
};

struct BenchSequence final : CPooledAction<BenchSequence, IActionContainer> {
    std::vector<IActionPtr> children;
    size_t index = 0;
    bool OnExecute(float t) override {
        while (index < children.size()) {
            if (!children[index]->OnExecute(t)) return false;
            ++index;
        }
        return true;
    }
    void Reset() override { index = 0; }
    void Dispose() override {
        for (auto& child : children) child->Dispose();
        CPooledAction::Dispose();
    }
    void OnRecycle() override {
        children.clear();
        index = 0;
    }
};

void BM_ActionMgrUpdate(benchmark::State& state) {
    Platform::Engine::Reset();
    CActionMgr& mgr = CActionMgr::Instance();
    mgr.Init();
    for (int i = 0; i < kCount; ++i) {
        auto delay = BenchDelay::AllocateRecord();
        delay->duration = std::numeric_limits<float>::infinity();
        auto sequence = BenchSequence::AllocateRecord();
        sequence->children.push_back(delay);
        mgr.RunAction(sequence);
    }
    mgr.Update(kDelta);  // warm
    const size_t before = QuonBench::Allocations();
    for (auto _ : state) mgr.Update(kDelta);
    const size_t allocations = QuonBench::Allocations() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * kCount);
    Platform::Engine::Reset();
}
BENCHMARK(BM_ActionMgrUpdate)->Unit(benchmark::kMicrosecond);

// 10,000 sequences of [move, delay, scale] whose move outlasts the measurement, each frame
// through the manager and the tween step. Goal: at most 3x the floor per sequence, no heap
// allocation per frame.
void BM_Sequences(benchmark::State& state) {
    Platform::Engine::Reset();
    CActionMgr& mgr = CActionMgr::Instance();
    mgr.Init();
    Platform::TweenEngine& tweens = Platform::TweenEngine::Current();
    tweens.Reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        auto target = Platform::SceneObject::Create("o");
        mgr.RunAction(CSequenceContainer::Allocate()
                          ->Append(CMoveAction::Allocate(target, Platform::Vec3(static_cast<float>(i), 1, 0), 1.0e7f))
                          ->Append(CDelayAction::Allocate(1.0f))
                          ->Append(CScaleAction::Allocate(target, Platform::Vec3(2.0f), 1.0f)));
    }
    auto frame = [&] {
        mgr.Update(kDelta);
        tweens.Step(kDelta);
    };
    frame();  // warm: every move has started its tween
    const size_t before = QuonBench::Allocations();
    for (auto _ : state) frame();
    const size_t allocations = QuonBench::Allocations() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * kCount);
    Platform::Engine::Reset();
}
BENCHMARK(BM_Sequences)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    const double update = reporter.m_Time["BM_ActionMgrUpdate"];
    if (floor > 0 && update > 0) {
        std::printf("\nCActionMgr.Update per running container: %.2f ns, floor %.2f ns, ratio %.2fx (goal <= 2x)\n",
                    update * 1000.0 / kCount, floor * 1000.0 / kCount, update / floor);
        std::printf("heap allocations per frame in steady state: %.0f (goal 0)\n",
                    reporter.m_Counters["BM_ActionMgrUpdate/allocs_per_frame"]);
    }
    const double sequences = reporter.m_Time["BM_Sequences"];
    if (floor > 0 && sequences > 0) {
        std::printf("sequence [move, delay, scale] per frame, manager and tween step: %.2f ns, ratio %.2fx (goal <= 3x)\n",
                    sequences * 1000.0 / kCount, sequences / floor);
        std::printf("heap allocations per frame in steady state: %.0f (goal 0)\n",
                    reporter.m_Counters["BM_Sequences/allocs_per_frame"]);
    }
    return 0;
}
