// Particle simulation of 10,000 live particles, one 1/60 s step per iteration, against a floor: a
// plain loop integrating 10,000 positions and velocities under gravity. Reported with the
// lifetime modules off and on (size over lifetime and colour over lifetime), with the heap
// allocations per step (goal 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneObject.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;

void CountAllocations(benchmark::State& state, size_t before) {
    state.counters["allocs_per_frame"] = double(QuonBench::Allocations() - before) /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Floor(benchmark::State& state) {
    struct Point {
        Vec3 position, velocity;
    };
    std::vector<Point> points(kCount);
    for (int i = 0; i < kCount; ++i) points[i] = {Vec3(0.0f), Vec3(float(i % 7), 1.0f, 2.0f)};
    const Vec3 gravity(0.0f, -9.81f, 0.0f);
    const size_t before = QuonBench::Allocations();
    for (auto _ : state) {
        for (Point& p : points) {
            p.position += p.velocity * kDelta;
            p.velocity += gravity * kDelta;
        }
        benchmark::ClobberMemory();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// A system full of 10,000 particles that outlive the run.
ParticleSystem* FullSystem(bool modules) {
    Engine::Reset();
    auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
    ps->main.maxParticles = kCount;
    ps->main.startLifetime = 1.0e7f;
    ps->main.startSpeed = FloatRange(1.0f, 5.0f);
    ps->main.gravityModifier = 1.0f;
    ps->shape.type = EmitterShape::Sphere;
    ps->sizeOverLifetime = {modules, Curve{{{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}}}};
    ps->colorOverLifetime = {modules, Gradient{{{0.0f, Color{1, 1, 1, 1}}, {1.0f, Color{1, 0, 0, 0}}}}};
    ps->Stop();
    ps->Emit(kCount);
    ps->Simulate(kDelta);  // warm
    return ps;
}

void BM_Simulate(benchmark::State& state) {
    ParticleSystem* ps = FullSystem(state.range(0) != 0);
    const size_t before = QuonBench::Allocations();
    for (auto _ : state) {
        ps->Simulate(kDelta);
        benchmark::ClobberMemory();
    }
    CountAllocations(state, before);
    if (ps->ParticleCount() != kCount) state.SkipWithError("particles died");
    Engine::Reset();
}
BENCHMARK(BM_Simulate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    for (const char* modules : {"0", "1"}) {
        const std::string name = std::string("BM_Simulate/") + modules;
        const double step = reporter.m_Time[name];
        if (floor <= 0 || step <= 0) continue;
        std::printf("\nsimulation step of %d particles, lifetime modules %s: %.1f us, floor %.1f us, ratio %.2fx\n",
                    kCount, modules[0] == '1' ? "on" : "off", step, floor, step / floor);
        std::printf("heap allocations per step: %.0f (goal 0)\n", reporter.m_Counters[name + "/allocs_per_frame"]);
    }
    return 0;
}
