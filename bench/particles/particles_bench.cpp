// Particles at 10,000 live ones, one 1/60 s frame per iteration, each against a floor measured
// in the same run:
// - the UI mesh fill (CUIParticleSystem) against a plain loop writing the same 40,000 vertices
//   (each particle's turned corners, its colour, the texture's corners) into the same kind of
//   vertex buffer, checked equal after the run; goal at most 1.5x, no heap allocation per frame;
// - the simulation step against a plain loop integrating 10,000 positions and velocities under
//   gravity, with the lifetime modules (size and colour over lifetime) off and on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneObject.h"
#include "ui/CUIParticleSystem.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;

constexpr int kCount = 10000;
constexpr float kDelta = 1.0f / 60.0f;

void ReportPerFrame(benchmark::State& state, const QuonBench::AllocationsPerIteration& allocations) {
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Floor(benchmark::State& state) {
    struct Point {
        Vec3 position, velocity;
    };
    std::vector<Point> points(kCount);
    for (int i = 0; i < kCount; ++i) points[i] = {Vec3(0.0f), Vec3(float(i % 7), 1.0f, 2.0f)};
    const Vec3 gravity(0.0f, -9.81f, 0.0f);
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        for (Point& p : points) {
            p.position += p.velocity * kDelta;
            p.velocity += gravity * kDelta;
        }
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state, allocations);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// A system full of 10,000 particles that outlive the run.
ParticleSystem* FullSystem(bool modules) {
    Engine::Reset();
    auto* ps = SceneObject::Create("Fx")->AddComponent<ParticleSystem>();
    ps->main.maxParticles = kCount;
    ps->seedFromObjectId = false;  // the same particles in every benchmark
    ps->main.startLifetime = 1.0e7f;
    ps->main.startSpeed = FloatRange(1.0f, 5.0f);
    ps->main.gravityModifier = 1.0f;
    ps->shape.type = EmitterShape::Sphere;
    ps->sizeByAge = {modules, Curve{{{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}}}};
    ps->colorByAge = {modules, Gradient{{{0.0f, Color{1, 1, 1, 1}}, {1.0f, Color{1, 0, 0, 0}}}}};
    ps->Stop();
    ps->Emit(kCount);
    ps->Simulate(kDelta);  // warm
    return ps;
}

void BM_Simulate(benchmark::State& state) {
    ParticleSystem* ps = FullSystem(state.range(0) != 0);
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        ps->Simulate(kDelta);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state, allocations);
    if (ps->ParticleCount() != kCount) state.SkipWithError("particles died");
    Engine::Reset();
}
BENCHMARK(BM_Simulate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A UI particle system of 10,000 live, turned particles that outlive the run.
Framework::CUIParticleSystem* FullUiSystem() {
    ParticleSystem* ps = FullSystem(false);
    ps->main.startRotation = FloatRange(0.0f, 360.0f);
    ps->Clear();
    ps->Emit(kCount);
    auto* ui = ps->Object().AddComponent<Framework::CUIParticleSystem>();
    ui->particleTexture = std::make_shared<Texture>("t", 2, 2, std::vector<uint8_t>(16, 255));
    ui->Initialize();
    return ui;
}

// The floor writes the same vertices as the fill: each particle's turned corners around its
// position, its colour and the texture's corners, from a copy of the particles.
void FillFloor(const std::vector<Particle>& particles, VertexBuffer& mesh) {
    mesh.Clear();
    for (const Particle& p : particles) {
        const Vec2 at(p.position);
        const float r = p.rotation * -0.017453292f;
        const Vec2 a = Vec2(std::cos(r), std::sin(r)) * (p.size * 0.5f);
        const Vec2 b(-a.y, a.x);
        const UiVertex quad[4] = {{Vec3(at - a - b, 0.0f), p.color, Vec2(0, 0)},
                                  {Vec3(at - a + b, 0.0f), p.color, Vec2(0, 1)},
                                  {Vec3(at + a + b, 0.0f), p.color, Vec2(1, 1)},
                                  {Vec3(at + a - b, 0.0f), p.color, Vec2(1, 0)}};
        mesh.AddQuad(quad);
    }
}

std::vector<UiVertex> g_FloorVertices;  // kept to check that the fill writes the same

void BM_FillFloor(benchmark::State& state) {
    Framework::CUIParticleSystem* ui = FullUiSystem();
    const ParticleSystem& ps = *ui->Object().FindComponent<ParticleSystem>();
    std::vector<Particle> particles(kCount);
    ps.GetParticles(particles);
    VertexBuffer mesh;
    mesh.Reserve(kCount);
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        FillFloor(particles, mesh);
        benchmark::DoNotOptimize(mesh.Vertices().data());
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state, allocations);
    g_FloorVertices = mesh.Vertices();
    Engine::Reset();
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMicrosecond);

void BM_Fill(benchmark::State& state) {
    Framework::CUIParticleSystem* ui = FullUiSystem();
    ui->SetVerticesDirty();
    ui->Rebuild(Platform::CanvasUpdate::PreRender);  // warm: the mesh has grown to its size
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        ui->SetVerticesDirty();
        ui->Rebuild(Platform::CanvasUpdate::PreRender);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state, allocations);
    const std::vector<UiVertex>& filled = ui->Mesh().Vertices();
    const bool same = filled.size() == g_FloorVertices.size() &&
                      std::equal(filled.begin(), filled.end(), g_FloorVertices.begin(), [](const UiVertex& x, const UiVertex& y) {
                          return x.position == y.position && x.color == y.color && x.uv == y.uv;
                      });
    if (!g_FloorVertices.empty() && !same) state.SkipWithError("the fill and the floor wrote different vertices");
    Engine::Reset();
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double fillFloor = reporter.m_Time["BM_FillFloor"];
    const double fill = reporter.m_Time["BM_Fill"];
    if (fillFloor > 0 && fill > 0) {
        std::printf("\nUI mesh fill of %d particles: %.1f us, floor %.1f us, ratio %.2fx (goal <= 1.5x)\n", kCount,
                    fill, fillFloor, fill / fillFloor);
        std::printf("heap allocations per fill: %.2f (goal 0)\n", reporter.m_Counters["BM_Fill/allocs_per_frame"]);
    }
    const double floor = reporter.m_Time["BM_Floor"];
    for (const char* modules : {"0", "1"}) {
        const std::string name = std::string("BM_Simulate/") + modules;
        const double step = reporter.m_Time[name];
        if (floor <= 0 || step <= 0) continue;
        std::printf("\nsimulation step of %d particles, lifetime modules %s: %.1f us, floor %.1f us, ratio %.2fx\n",
                    kCount, modules[0] == '1' ? "on" : "off", step, floor, step / floor);
        std::printf("heap allocations per step: %.2f (goal 0)\n", reporter.m_Counters[name + "/allocs_per_frame"]);
    }
    return 0;
}
