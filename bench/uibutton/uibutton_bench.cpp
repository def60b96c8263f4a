// A whole engine frame with 1,000 idle buttons (each with its hit area, an image as the tinted
// graphic and a click listener), against a floor: a frame with no button but 1,000 components
// whose per-frame step is empty, on objects of the same shape (rectangle and image).
// Goal: at most 1.2x the floor, and no heap allocation per frame in steady state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "ui/CUIButton.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

// Outside an anonymous namespace, so its step stays a real virtual call.
namespace QuonBench {
struct EmptyStep : Platform::Component {
    void OnUpdate() override {}
};
}  // namespace QuonBench

namespace {

using namespace Platform;

constexpr int kCount = 1000;
constexpr float kDelta = 1.0f / 60.0f;

Image* UiObject(int i) {
    auto object = SceneObject::Create("b" + std::to_string(i));
    object->AddComponent<UiRect>()->SetSizeOffset(Vec2(100, 40));
    object->SetPosition(Vec3(static_cast<float>(i % 20) * 40.0f, static_cast<float>(i / 20) * 25.0f, 0));
    return object->AddComponent<Image>();
}

void Measure(benchmark::State& state) {
    Engine& engine = Engine::Current();
    engine.StepFrames(2, kDelta);  // warm: started, and the steps they lack are known
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) engine.Step(kDelta);
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations() * kCount);
    Engine::Reset();
}

void BM_Floor(benchmark::State& state) {
    Engine::Reset();
    for (int i = 0; i < kCount; ++i) UiObject(i)->Object().AddComponent<QuonBench::EmptyStep>();
    Measure(state);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

void BM_IdleButtons(benchmark::State& state) {
    Engine::Reset();
    int clicks = 0;
    for (int i = 0; i < kCount; ++i) {
        Image* image = UiObject(i);
        auto* button = image->Object().AddComponent<Framework::CUIButton>();
        button->targetGraphic = Handle<Graphic>(image);
        button->AddClick([&clicks] { ++clicks; }, false);
    }
    Measure(state);
    benchmark::DoNotOptimize(clicks);
}
BENCHMARK(BM_IdleButtons)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_Floor"];
    const double frame = reporter.m_Time["BM_IdleButtons"];
    if (floor > 0 && frame > 0) {
        std::printf("\nframe with %d idle buttons: %.2f us, floor (%d empty steps) %.2f us, ratio %.2fx (goal <= 1.2x)\n",
                    kCount, frame, kCount, floor, frame / floor);
        std::printf("heap allocations per frame in steady state: %.2f (goal 0)\n",
                    reporter.m_Counters["BM_IdleButtons/allocs_per_frame"]);
    }
    return 0;
}
