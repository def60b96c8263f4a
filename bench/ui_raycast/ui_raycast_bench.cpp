// One pointer raycast through 10,000 UI graphics (100 panels of 100 images on a 720 x 1280
// canvas), against a floor: a plain search through the same 10,000 screen rectangles, from the top
// down, for the same point, in the raycast's loop shape. The point lies only on the bottom-most image, so both test all.
// Goal: at most 2x the floor, and no heap allocation per frame (a hovering mouse) in steady state.
// Also reported: the event system's share of a frame and a whole engine frame with the mouse
// hovering there, and a raycast after one image moved (the target list brought up to date: what
// the raycast costs in a frame where the UI animates).
//
// The UI pass (the rebuild of dirty graphics and the event system's frame) at 1,000, 10,000 and
// 100,000 graphics: an idle frame, and a frame in which one image moved; goal: each at 100,000 at
// most 2x its cost at 1,000. Disabling and enabling one graphic, and disabling every graphic of
// the scene, per graphic; goal: at 100,000 at most 2x the cost per graphic at 1,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRegistry.h"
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
            panelRect->SetSizeOffset(Vec2(720, 1280));
            for (int i = 0; i < kImagesPerPanel; ++i, ++index) {
                auto image = SceneObject::Create("Image");
                image->SetParent(panel, false);
                image->AddComponent<UiRect>()->SetSizeOffset(Vec2(6, 6));
                const int cell = index == 0 ? 0 : index + 1;
                image->SetPosition(Vec3(static_cast<float>(cell % 100 * 7 + 3), static_cast<float>(cell / 100 * 7 + 3), 0));
                image->AddComponent<Image>();
                made.rects.push_back(image->FindComponent<UiRect>()->WorldRect());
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
        // The raycast's own loop shape (a search the compiler vectorises), without its checks.
        const auto it = std::find_if(rects.rbegin(), rects.rend(), [](const Rect& r) { return r.Contains(kPoint); });
        const Rect* hit = it == rects.rend() ? nullptr : &*it;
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

// ---- costs against the number of graphics ----

// n images of 6 x 6 in panels of 100 on a fresh engine; the images in creation order.
std::vector<Image*> Grid(int n) {
    Engine::Reset();
    Input::Current().SetScreenSize(720, 1280);
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<Canvas>();
    std::vector<Image*> images;
    Handle<SceneObject> panel;
    for (int i = 0; i < n; ++i) {
        if (i % kImagesPerPanel == 0) {
            panel = SceneObject::Create("Panel");
            panel->SetParent(canvas, false);
            panel->AddComponent<UiRect>()->SetSizeOffset(Vec2(720, 1280));
        }
        auto image = SceneObject::Create("Image");
        image->SetParent(panel, false);
        image->AddComponent<UiRect>()->SetSizeOffset(Vec2(6, 6));
        image->SetPosition(Vec3(static_cast<float>(i % 100 * 7 + 3), static_cast<float>(i / 100 % 180 * 7 + 3), 0));
        images.push_back(image->AddComponent<Image>());
    }
    // The mouse hovers over the topmost image: the hover's raycast stops at once (a raycast costs
    // one rectangle test per target above the hit, measured above), so what is left is what
    // the pass costs for the graphics that did not change.
    const Vec3 top = images.back()->Object().Position();
    Input::Current().SetMousePosition(top.x, top.y);
    Engine::Current().StepFrames(3, kDelta);
    if (EventSystem::Current().RaycastAt(Vec2(top)) != &images.back()->Object()) std::abort();
    return images;
}

void UiPass() {
    GraphicRegistry::Current().RebuildDirty();
    EventSystem::Current().Process();
}

void BM_UiIdle(benchmark::State& state) {
    Grid(static_cast<int>(state.range(0)));
    for (auto _ : state) UiPass();
    Engine::Reset();
}
BENCHMARK(BM_UiIdle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_UiOneMoved(benchmark::State& state) {
    const std::vector<Image*> images = Grid(static_cast<int>(state.range(0)));
    SceneObject& moving = images[images.size() / 2]->Object();
    const Vec3 at = moving.LocalPosition();
    float x = 0;
    for (auto _ : state) {
        moving.SetLocalPosition(at + Vec3(x, 0, 0));
        x = x == 0 ? 1.0f : 0.0f;
        UiPass();
    }
    Engine::Reset();
}
BENCHMARK(BM_UiOneMoved)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_UiOneResized(benchmark::State& state) {
    const std::vector<Image*> images = Grid(static_cast<int>(state.range(0)));
    UiRect* rect = images[images.size() / 2]->Object().FindComponent<UiRect>();
    float size = 6;
    for (auto _ : state) {
        size = size == 6 ? 5.0f : 6.0f;
        rect->SetSizeOffset(Vec2(size, size));
        UiPass();
    }
    Engine::Reset();
}
BENCHMARK(BM_UiOneResized)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One graphic disabled and enabled again.
void BM_GraphicToggle(benchmark::State& state) {
    const std::vector<Image*> images = Grid(static_cast<int>(state.range(0)));
    Image* image = images[images.size() / 2];
    for (auto _ : state) {
        image->SetEnabled(false);
        image->SetEnabled(true);
    }
    Engine::Reset();
}
BENCHMARK(BM_GraphicToggle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every graphic disabled, from the first; per graphic.
void BM_DisableAll(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<Image*> images = Grid(n);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (Image* image : images) image->SetEnabled(false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (Image* image : images) image->SetEnabled(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
    Engine::Reset();
}
BENCHMARK(BM_DisableAll)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_FloorRectLoop"];
    const double raycast = reporter.m_Time["BM_Raycast"];
    if (floor > 0 && raycast > 0) {
        std::printf("\nraycast through %d graphics: %.2f us, floor (rectangle loop) %.2f us, ratio %.2fx (goal <= 2x)\n",
                    kCount, raycast, floor, raycast / floor);
        std::printf("event system per frame (hovering mouse): %.2f us, heap allocations %.2f (goal 0)\n",
                    reporter.m_Time["BM_EventSystemFrame"], reporter.m_Counters["BM_EventSystemFrame/allocs_per_frame"]);
        std::printf("whole engine frame: %.2f us, heap allocations %.2f (goal 0)\n", reporter.m_Time["BM_WholeFrame"],
                    reporter.m_Counters["BM_WholeFrame/allocs_per_frame"]);
        std::printf("raycast after one image moved (target list brought up to date): %.2f us\n", reporter.m_Time["BM_RebuildAfterAMove"]);
    }
    const auto at = [&](const char* name, int n, const char* suffix = "") {
        return reporter.m_Time[std::string(name) + "/" + std::to_string(n) + suffix];
    };
    struct Row {
        const char* name;
        const char* what;
        bool perGraphic;
        const char* suffix;
    };
    for (const Row& row : {Row{"BM_UiIdle", "UI pass, idle frame", false, ""},
                           Row{"BM_UiOneMoved", "UI pass, one image moved", false, ""},
                           Row{"BM_UiOneResized", "UI pass, one image resized", false, ""},
                           Row{"BM_GraphicToggle", "one graphic disabled and enabled", false, ""},
                           Row{"BM_DisableAll", "every graphic disabled, per graphic", true, "/manual_time"}}) {
        const double small = at(row.name, 1000, row.suffix), large = at(row.name, 100000, row.suffix);
        if (small <= 0 || large <= 0) continue;
        const double k = row.perGraphic ? 1.0 / 100.0 : 1.0;  // per graphic: 100x the graphics
        std::printf("%s: %.3f us at 1,000, %.3f us at 10,000, %.3f us at 100,000 graphics%s; 100,000 against "
                    "1,000 %.2fx (goal <= 2x)\n",
                    row.what, small, at(row.name, 10000, row.suffix), large, row.perGraphic ? " (whole)" : "",
                    large * k / small);
    }
    return 0;
}
