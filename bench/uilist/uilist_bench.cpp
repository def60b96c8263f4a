// The virtual list's scroll frame: a drag step of the scroll view, its value change and the
// list's refresh (recycling and showing items as they cross the view's edges), in one engine
// frame, for a list of 1,000,000 entries and one of 100 (same view, same items). Against two
// floors in the same run: an engine frame of the same objects with nothing moving, and moving
// the list's visible objects by hand.
// Goals: the 1,000,000-entry frame at most 1.1x the 100-entry one; no heap allocation per frame in
// steady state (counted through the replaced global operator new); a fling across 10,000 entries
// creates no item object beyond the pool the list sizes up front.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"
#include "ui/CUIList.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;
using Framework::CUIList;

constexpr float kDelta = 1.0f / 60.0f;
constexpr float kStep = 7.0f;      // pixels a frame: an item (100 px) crosses an edge every 14 frames
constexpr int kLegFrames = 600;    // then the drag turns back (4,200 px, inside the 100-entry list)

struct Counter : Framework::IUIListListening {
    size_t shows = 0, hides = 0;
    LuaResult onItemShow(const Framework::ItemPtr&) override { ++shows; return {}; }
    LuaResult onItemHide(const Framework::ItemPtr&) override { ++hides; return {}; }
    LuaResult onItemRefresh(const Framework::ItemPtr&) override { return {}; }
};

struct Rig {
    CUIList* list = nullptr;
    ScrollView* scroll = nullptr;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    PointerEvent drag;
    int frame = 0;

    // A 600 x 1200 view of 100-high items, content hung from its top.
    explicit Rig(float entries) {
        auto root = SceneObject::Create("List");
        list = root->AddComponent<CUIList>();
        auto view = SceneObject::Create("scv_view");
        view->SetParent(root, false);
        view->AddComponent<UiRect>()->SetSizeOffset(Vec2(600, 1200));
        scroll = view->AddComponent<ScrollView>();
        scroll->edgeMode = ScrollEdgeMode::Unrestricted;
        scroll->inertia = false;
        auto contentObject = SceneObject::Create("scv_content");
        contentObject->SetParent(view, false);
        auto* content = contentObject->AddComponent<UiRect>();
        content->SetAnchors(Vec2(0.5f, 1), Vec2(0.5f, 1));
        content->SetPivot(Vec2(0.5f, 1));
        content->SetSizeOffset(Vec2(600, 0));
        content->SetAnchorOffset(Vec2(0, 0));
        scroll->SetContent(content);
        auto templ = SceneObject::Create("pfb_item");
        templ->SetParent(view, false);
        templ->AddComponent<UiRect>()->SetSizeOffset(Vec2(600, 100));
        list->Init(entries, counter);
        drag.position = drag.pressPosition = Vec2(300, 100);
        scroll->OnBeginDrag(drag);
    }
    // One scroll frame: the pointer moves, the engine runs its frame (the view reports the
    // change, the list refreshes).
    void Frame() {
        const bool up = (frame++ / kLegFrames) % 2 == 0;
        drag.position.y += up ? kStep : -kStep;
        scroll->OnDrag(drag);
        Engine::Current().Step(kDelta);
    }
};

void ScrollFrame(benchmark::State& state, float entries) {
    Engine::Reset();
    Rig rig(entries);
    for (int i = 0; i < 2 * kLegFrames; ++i) rig.Frame();  // warm: every buffer at its size
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) rig.Frame();
    allocations.Report(state);
    state.counters["shown"] = static_cast<double>(rig.list->m_ActiveList.size());
    state.counters["items"] = static_cast<double>(rig.list->ItemCount());
    Engine::Reset();
}

void BM_ScrollFrame100(benchmark::State& state) { ScrollFrame(state, 100); }
BENCHMARK(BM_ScrollFrame100)->Unit(benchmark::kMicrosecond);
void BM_ScrollFrame1M(benchmark::State& state) { ScrollFrame(state, 1000000); }
BENCHMARK(BM_ScrollFrame1M)->Unit(benchmark::kMicrosecond);

// The same objects, an engine frame with nothing moving.
void BM_IdleFrame(benchmark::State& state) {
    Engine::Reset();
    Rig rig(1000000);
    for (auto _ : state) Engine::Current().Step(kDelta);
    Engine::Reset();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// Moving the shown items' objects by the same step by hand.
void BM_Floor(benchmark::State& state) {
    Engine::Reset();
    Rig rig(1000000);
    std::vector<SceneObject*> objects;
    for (const auto& [key, item] : rig.list->m_ActiveList) objects.push_back(item->go.Get());
    float step = kStep;
    for (auto _ : state) {
        for (SceneObject* o : objects) {
            Vec3 p = o->LocalPosition();
            p.y += step;
            o->SetLocalPosition(p);
        }
        step = -step;
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = static_cast<double>(objects.size());
    Engine::Reset();
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

// A fling across 10,000 entries (about 1,000,000 px of glide): no item object beyond the pool.
void BM_Fling(benchmark::State& state) {
    size_t created = 0, pool = 0, frames = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Reset();
        Rig rig(1000000);
        rig.scroll->OnEndDrag(rig.drag);
        rig.scroll->inertia = true;
        pool = static_cast<size_t>(rig.list->m_PoolSize);
        state.ResumeTiming();
        rig.scroll->SetVelocity(Vec2(0, 2.1e6f));  // glides v / ln(1 / 0.135), about 1,049,000 px
        frames = 0;
        while (rig.scroll->Velocity() != Vec2(0.0f)) {
            Engine::Current().Step(kDelta);
            ++frames;
        }
        state.PauseTiming();
        created = rig.list->ItemCount();
        shown = static_cast<size_t>(rig.list->m_StartIndex);
        Engine::Reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(created);
    state.counters["pool"] = static_cast<double>(pool);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["first_index"] = static_cast<double>(shown);
}
BENCHMARK(BM_Fling)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    auto& t = reporter.m_Time;
    auto& c = reporter.m_Counters;
    if (t["BM_ScrollFrame100"] > 0 && t["BM_Floor"] > 0) {
        std::printf("\nscroll frame: 1,000,000 entries %.2f us, 100 entries %.2f us, ratio %.2fx (goal <= 1.1x)\n",
                    t["BM_ScrollFrame1M"], t["BM_ScrollFrame100"], t["BM_ScrollFrame1M"] / t["BM_ScrollFrame100"]);
        std::printf("floors: an idle engine frame of the same objects %.2f us; moving the %.0f shown objects by hand %.3f us\n",
                    t["BM_IdleFrame"], c["BM_Floor/objects"], t["BM_Floor"]);
        std::printf("scroll frame against the hand-moved floor: %.1fx; its cost above the idle frame: %.2f us\n",
                    t["BM_ScrollFrame1M"] / t["BM_Floor"], t["BM_ScrollFrame1M"] - t["BM_IdleFrame"]);
        std::printf("heap allocations per frame in steady state: %.2f and %.2f (goal 0)\n",
                    c["BM_ScrollFrame1M/allocs_per_frame"], c["BM_ScrollFrame100/allocs_per_frame"]);
        std::printf("fling across %.0f entries in %.0f frames: %.0f item objects, pool %.0f (goal: no more than the pool)\n",
                    c["BM_Fling/iterations:3/first_index"], c["BM_Fling/iterations:3/frames"],
                    c["BM_Fling/iterations:3/items"], c["BM_Fling/iterations:3/pool"]);
    }
    return 0;
}
