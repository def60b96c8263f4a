// One pointer raycast through 10,000 UI graphics (100 panels of 100 images on a 720 x 1280
// canvas), against a floor: a plain loop testing the same 10,000 screen rectangles, from the top
// down, for the same point. The point lies only on the bottom-most image, so both test all.
// Goal: at most 2x the floor, and no heap allocation per frame (a hovering mouse) in steady state.
// Also reported: the event system's share of a frame and a whole engine frame with the mouse
// hovering there, and the rebuild of the target list after one image moved (what the raycast
// costs in a frame where the UI animates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;

constexpr int kPanels = 100;
constexpr int kImagesPerPanel = 100;
constexpr int kCount = kPanels * kImagesPerPanel;
constexpr float kDelta = 1.0f / 60.0f;
const Vec2 kPoint(3.0f, 3.0f);  // inside the first image only

struct Ui {
    std::vector<Rect> rects;  // the floor's copy of every image's screen rectangle, in draw order
    Handle<SceneObject> moving;
};

// Images of 6 x 6 on a 7-pixel grid, 100 a row; the very first one sits at the bottom-left
// corner and the others start a cell beyond it, so only it contains the point.
const Ui& Scene() {
    static const Ui ui = [] {
        Ui made;
        Input::Current().SetScreenSize(720, 1280);
        auto canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UiRect>();
        canvas->AddComponent<Canvas>();
        int index = 0;
        for (int p = 0; p < kPanels; ++p) {
            auto panel = SceneObject::Create("Panel");
            panel->SetParent(canvas, false);
            auto* panelRect = panel->AddComponent<UiRect>();
            panelRect->SetSizeDelta(Vec2(720, 1280));
            for (int i = 0; i < kImagesPerPanel; ++i, ++index) {
                auto image = SceneObject::Create("Image");
                image->SetParent(panel, false);
                image->AddComponent<UiRect>()->SetSizeDelta(Vec2(6, 6));
                const int cell = index == 0 ? 0 : index + 1;
                image->SetPosition(Vec3(static_cast<float>(cell % 100 * 7 + 3), static_cast<float>(cell / 100 * 7 + 3), 0));
                image->AddComponent<Image>();
                made.rects.push_back(image->GetComponent<UiRect>()->WorldRect());
                if (index == kCount / 2) made.moving = image;
            }
        }
        return made;
    }();
    return ui;
}

void BM_FloorRectLoop(benchmark::State& state) {
    const std::vector<Rect>& rects = Scene().rects;
    for (auto _ : state) {
        const Rect* hit = nullptr;
        for (auto it = rects.rbegin(); it != rects.rend(); ++it)
            if (it->Contains(kPoint)) {
                hit = &*it;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloorRectLoop)->Unit(benchmark::kMicrosecond);

void BM_Raycast(benchmark::State& state) {
    Scene();
    auto& events = EventSystem::Current();
    if (!events.RaycastAt(kPoint)) state.SkipWithError("the point hits nothing");
    for (auto _ : state) benchmark::DoNotOptimize(events.RaycastAt(kPoint));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

// The event system's own share of a frame: fitting the canvas, checking the scene did not change,
// the raycast and the pointer's hover.
void BM_EventSystemFrame(benchmark::State& state) {
    Scene();
    Input::Current().SetMousePosition(kPoint.x, kPoint.y);
    Engine::Current().StepFrames(3, kDelta);
    auto& events = EventSystem::Current();
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) events.Process();
    allocations.Report(state);
}
BENCHMARK(BM_EventSystemFrame)->Unit(benchmark::kMicrosecond);

// A whole engine frame with the hovering mouse (every phase, the UI rebuild's walk included).
void BM_WholeFrame(benchmark::State& state) {
    Scene();
    Engine& engine = Engine::Current();
    Input::Current().SetMousePosition(kPoint.x, kPoint.y);
    engine.StepFrames(3, kDelta);
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) engine.Step(kDelta);
    allocations.Report(state);
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

void BM_RebuildAfterAMove(benchmark::State& state) {
    const Ui& ui = Scene();
    auto& events = EventSystem::Current();
    float x = 0;
    for (auto _ : state) {
        ui.moving->SetLocalPosition(Vec3(x, 0, 0));
        x = x == 0 ? 1.0f : 0.0f;
        benchmark::DoNotOptimize(events.RaycastAt(kPoint));
    }
}
BENCHMARK(BM_RebuildAfterAMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_FloorRectLoop"];
    const double raycast = reporter.m_Time["BM_Raycast"];
    if (floor > 0 && raycast > 0) {
        std::printf("\nraycast through %d graphics: %.2f us, floor (rectangle loop) %.2f us, ratio %.2fx (goal <= 2x)\n",
                    kCount, raycast, floor, raycast / floor);
        std::printf("event system per frame (hovering mouse): %.2f us, heap allocations %.0f (goal 0)\n",
                    reporter.m_Time["BM_EventSystemFrame"], reporter.m_Counters["BM_EventSystemFrame/allocs_per_frame"]);
        std::printf("whole engine frame: %.2f us, heap allocations %.0f (goal 0)\n", reporter.m_Time["BM_WholeFrame"],
                    reporter.m_Counters["BM_WholeFrame/allocs_per_frame"]);
        std::printf("target list rebuilt after a move: %.2f us\n", reporter.m_Time["BM_RebuildAfterAMove"]);
    }
    return 0;
}
