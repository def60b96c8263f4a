// CActionMgr.Update over 10,000 running containers, each holding one delay that never finishes,
// against a floor of the same shape: 10,000 heap containers holding one child each, stepped
// through one virtual call per level. Goal: at most 2x the floor per container.
// 10,000 sequences [move, delay, scale] through the manager and the tween step, against plain
// containers of the same three children whose move does the tween's work. Goal: at most 3x.
// Both with no heap allocation per frame in steady state (the replaced global operator new).
// The costs that must not grow with the work: a frame in which half of N running sequences end,
// and stopping half of N outside a pass, at N = 800, 8,000 and 80,000. Goal: the cost per
// sequence at 80,000 at most 2x the cost at 800.
//
// The container and delay here are shaped like the framework's sequence and delay actions
// (a pooled container stepping its current child through the action contract).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "platform/tween/Ease.h"
#include "platform/tween/TweenEngine.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Framework;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;

// ---- floors of the same shape ----
// Outside an anonymous namespace, so the compiler cannot prove a call has one target and make
// it direct: the floors make real virtual calls, like the manager.
}  // namespace

namespace QuonBench {

struct Step {
    virtual ~Step() = default;
    virtual bool Run(float t) = 0;
};
// A delay that never ends.
struct PlainDelay final : Step {
    float elapsed = 0, duration = std::numeric_limits<float>::infinity();
    bool Run(float t) override { return (elapsed += t) >= duration; }
};
// A move that does a tween's work itself: advance, ease, write the position.
struct PlainMove final : Step {
    Platform::SceneObject* target = nullptr;
    Platform::Vec3 from{0.0f}, to{0.0f};
    float elapsed = 0, duration = 1.0e7f;
    bool Run(float t) override {
        elapsed += t;
        const float e = Platform::EaseValue(Platform::Ease::OutQuad, elapsed / duration);
        target->SetLocalPosition(from + (to - from) * e);
        return elapsed >= duration;
    }
};
// A container stepping its current child, like a sequence.
struct PlainSequence final : Step {
    std::vector<std::unique_ptr<Step>> children;
    size_t index = 0;
    bool Run(float t) override {
        if (index >= children.size()) return true;
        if (children[index]->Run(t)) ++index;
        return false;
    }
};

}  // namespace QuonBench

namespace {

using QuonBench::PlainDelay;
using QuonBench::PlainMove;
using QuonBench::PlainSequence;

// 10,000 containers holding one never-ending delay each, one virtual call each level.
void BM_Floor(benchmark::State& state) {
    std::vector<std::unique_ptr<QuonBench::Step>> containers;
    for (int i = 0; i < kCount; ++i) {
        auto sequence = std::make_unique<PlainSequence>();
        sequence->children.push_back(std::make_unique<PlainDelay>());
        containers.push_back(std::move(sequence));
    }
    for (auto _ : state) {
        bool any = false;
        for (auto& c : containers) any |= c->Run(kDelta);
        benchmark::DoNotOptimize(any);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// 10,000 containers of [move, delay, scale] whose move does its own tween step.
void BM_SequenceFloor(benchmark::State& state) {
    Platform::Engine::Reset();
    std::vector<std::unique_ptr<QuonBench::Step>> containers;
    for (int i = 0; i < kCount; ++i) {
        auto sequence = std::make_unique<PlainSequence>();
        auto move = std::make_unique<PlainMove>();
        move->target = Platform::SceneObject::Create("o").Get();
        move->to = Platform::Vec3(static_cast<float>(i), 1, 0);
        sequence->children.push_back(std::move(move));
        sequence->children.push_back(std::make_unique<PlainDelay>());
        sequence->children.push_back(std::make_unique<PlainDelay>());
        containers.push_back(std::move(sequence));
    }
    for (auto _ : state) {
        bool any = false;
        for (auto& c : containers) any |= c->Run(kDelta);
        benchmark::DoNotOptimize(any);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    Platform::Engine::Reset();
}
BENCHMARK(BM_SequenceFloor)->Unit(benchmark::kMicrosecond);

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
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) mgr.Update(kDelta);
    allocations.Report(state);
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
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) frame();
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations() * kCount);
    Platform::Engine::Reset();
}
BENCHMARK(BM_Sequences)->Unit(benchmark::kMicrosecond);

// Half of n running sequences end in the timed frame (the other half never end).
void BM_HalfFinish(benchmark::State& state) {
    Platform::Engine::Reset();
    const auto n = static_cast<int>(state.range(0));
    CActionMgr& mgr = CActionMgr::Instance();
    for (auto _ : state) {
        mgr.Init();
        for (int i = 0; i < n; ++i) {
            auto delay = BenchDelay::AllocateRecord();
            delay->duration = i % 2 ? std::numeric_limits<float>::infinity() : 0.0f;
            auto sequence = BenchSequence::AllocateRecord();
            sequence->children.push_back(delay);
            mgr.RunAction(sequence);
        }
        const auto start = std::chrono::steady_clock::now();
        mgr.Update(kDelta);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * n);
    Platform::Engine::Reset();
}
BENCHMARK(BM_HalfFinish)->Arg(800)->Arg(8000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Half of n running sequences stopped outside a pass, every other one from the oldest.
void BM_HalfStop(benchmark::State& state) {
    Platform::Engine::Reset();
    const auto n = static_cast<int>(state.range(0));
    CActionMgr& mgr = CActionMgr::Instance();
    std::vector<IActionContainerPtr> running;
    for (auto _ : state) {
        mgr.Init();
        running.clear();
        for (int i = 0; i < n; ++i) {
            auto sequence = BenchSequence::AllocateRecord();
            running.push_back(sequence);
            mgr.RunAction(sequence);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; i += 2) mgr.StopAction(running[static_cast<size_t>(i)]);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (int i = 0; i < n; i += 2) running[static_cast<size_t>(i)]->Dispose();
    }
    state.SetItemsProcessed(state.iterations() * n);
    Platform::Engine::Reset();
}
BENCHMARK(BM_HalfStop)->Arg(800)->Arg(8000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    const double update = reporter.m_Time["BM_ActionMgrUpdate"];
    if (floor > 0 && update > 0) {
        std::printf("\nCActionMgr.Update per running container: %.2f ns, floor %.2f ns, ratio %.2fx (goal <= 2x)\n",
                    update * 1000.0 / kCount, floor * 1000.0 / kCount, update / floor);
        std::printf("heap allocations per frame in steady state: %.2f (goal 0)\n",
                    reporter.m_Counters["BM_ActionMgrUpdate/allocs_per_frame"]);
    }
    const double sequences = reporter.m_Time["BM_Sequences"];
    const double sequenceFloor = reporter.m_Time["BM_SequenceFloor"];
    if (sequenceFloor > 0 && sequences > 0) {
        std::printf("sequence [move, delay, scale] per frame, manager and tween step: %.2f ns, floor %.2f ns, "
                    "ratio %.2fx (goal <= 3x)\n",
                    sequences * 1000.0 / kCount, sequenceFloor * 1000.0 / kCount, sequences / sequenceFloor);
        std::printf("heap allocations per frame in steady state: %.2f (goal 0)\n",
                    reporter.m_Counters["BM_Sequences/allocs_per_frame"]);
    }
    for (const char* name : {"BM_HalfFinish", "BM_HalfStop"}) {
        const char* what = std::string(name) == "BM_HalfFinish" ? "a frame in which half of N sequences end"
                                                                : "stopping half of N sequences outside a pass";
        double perItem[3] = {};
        const int sizes[3] = {800, 8000, 80000};
        for (int k = 0; k < 3; ++k)
            perItem[k] = reporter.m_Time[std::string(name) + "/" + std::to_string(sizes[k]) + "/manual_time"] * 1000.0 /
                         sizes[k];
        if (perItem[0] <= 0) continue;
        std::printf("%s, per sequence: %.2f ns at 800, %.2f ns at 8,000, %.2f ns at 80,000; 80,000 against 800 "
                    "%.2fx (goal <= 2x)\n",
                    what, perItem[0], perItem[1], perItem[2], perItem[2] / perItem[0]);
    }
    return 0;
}
