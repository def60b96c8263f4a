/*
 * Exercises UI pointer input from hit testing up to event delivery, on a 720 x 1280 screen. The
 * first three tests call the raycast directly after changing the scene, most of them without
 * running a frame, so a cached target list must not go stale. The later ones mostly feed text
 * scripts through Play, whose last argument is the number of frames to run, and then compare the
 * recorded handler calls or the state they left. Script frame numbers are absolute, so a second
 * Play in the same test has to continue from the frame where the previous one stopped.
 */
#include <gtest/gtest.h>

#include "UiInputFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Text.h"

namespace UiInputTest {
namespace {

using EventSystemTest = UiInputFixture;

// Layout is refreshed by stepping the engine, so each change to the screen or the hierarchy is
// followed by a Step before the rectangles are read.
TEST_F(EventSystemTest, ARootCanvasCoversTheScreenAndItsCornersFollowAScreenChange) {
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    // The screen and the reference have the same proportions: 720 / 1080 and 1280 / 1920 are both
    // 2/3. The expected factor therefore doesn't depend on which axis the scaler matches.
    scaler->referenceResolution = Vec2(1080, 1920);
    auto corner = SceneObject::Create("Corner");
    corner->SetParent(canvas, false);
    auto* rect = corner->AddComponent<UiRect>();
    rect->SetAnchors(Vec2(1, 1), Vec2(1, 1));  // top right, 100 x 100 canvas units inside the corner
    rect->SetAnchorOffset(Vec2(-50, -50));
    Engine::Current().Step(1.0f / 60);
    auto* c = canvas->FindComponent<Canvas>();
    EXPECT_FLOAT_EQ(c->ScaleFactor(), 720.0f / 1080);
    EXPECT_EQ(Canvas::Of(*corner), c);
    const Rect screen = canvas->FindComponent<UiRect>()->WorldRect();
    EXPECT_NEAR(screen.min.x, 0, 1e-3);
    EXPECT_NEAR(screen.Max().y, 1280, 1e-3);
    // In canvas units the box's right edge is 1080 - 50 + 50 = 1080, which the 2/3 scale maps to
    // pixel 720. Its width of 100 units becomes about 66.7 pixels.
    EXPECT_NEAR(rect->WorldRect().Max().x, 720, 1e-3);
    EXPECT_NEAR(rect->WorldRect().size.x, 100 * 720.0f / 1080, 1e-3);
    Input::Current().SetScreenSize(1080, 1920);
    Engine::Current().Step(1.0f / 60);
    // The offset is stored in canvas units, so a new screen size must leave it untouched; only the
    // world rectangle grows, now at scale 1.
    EXPECT_EQ(rect->AnchorOffset(), Vec2(-50, -50));
    EXPECT_NEAR(rect->WorldRect().Max().x, 1080, 1e-3);
    EXPECT_NEAR(rect->WorldRect().Max().y, 1920, 1e-3);
    // Under a moved and scaled object the overlay still covers the screen.
    auto holder = SceneObject::Create("Holder");
    holder->SetLocalPosition(Vec3(40, -30, 0));
    holder->SetLocalScale(Vec3(2, 2, 1));
    canvas->SetParent(holder, false);
    Engine::Current().Step(1.0f / 60);
    EXPECT_NEAR(rect->WorldRect().Max().x, 1080, 1e-3);
    EXPECT_NEAR(canvas->FindComponent<UiRect>()->WorldRect().min.y, 0, 1e-3);
    // A steady screen changes nothing, so the raycast's target list is kept.
    holder->SetLocalAngles(Vec3(0, 0, 30));
    // This frame absorbs the rotation just made. The stamp is read after it, so the two further
    // frames show that an unchanged scene doesn't advance the stamp by itself.
    Engine::Current().Step(1.0f / 60);
    const uint64_t stamp = SceneStamp::Current();
    Engine::Current().StepFrames(2, 1.0f / 60);
    EXPECT_EQ(SceneStamp::Current(), stamp);
}

TEST_F(EventSystemTest, TheRaycastFindsTheTopmostTargetThatAcceptsThePoint) {
    auto& events = EventSystem::Current();
    // Back spans x 160 to 560 and Front 260 to 460. So 360 lies in both, 200 in Back only and 100
    // in neither.
    auto back = Box("Back", {360, 640}, {400, 400});
    auto front = Box("Front", {360, 640}, {200, 200});
    EXPECT_EQ(events.RaycastAt({360, 640}), front.Get()) << "drawn later, hit first";
    EXPECT_EQ(events.RaycastAt({200, 640}), back.Get());
    EXPECT_EQ(events.RaycastAt({100, 640}), nullptr);

    // One way to take Front out of the raycast, paired with the step that restores it. Each undo
    // must be complete, because the next row starts by assuming Front is on top again.
    struct Case {
        const char* change;
        std::function<void()> apply, undo;
    };
    const Case cases[] = {
        {"not a raycast target", [&] { front->FindComponent<Image>()->SetRaycastTarget(false); },
         [&] { front->FindComponent<Image>()->SetRaycastTarget(true); }},
        {"graphic disabled", [&] { front->FindComponent<Image>()->SetEnabled(false); },
         [&] { front->FindComponent<Image>()->SetEnabled(true); }},
        {"object inactive", [&] { front->SetSwitchedOn(false); }, [&] { front->SetSwitchedOn(true); }},
        {"group blocks no raycasts", [&] { front->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); },
         [&] { SceneObject::DestroyComponent(front->FindComponent<CanvasGroup>()); }},
        {"hit filter refuses", [&] { front->AddComponent<LeftHalfHole>()->edge = 400; },
         [&] { SceneObject::DestroyComponent(front->FindComponent<LeftHalfHole>()); }},
    };
    for (const Case& c : cases) {
        c.apply();
        // Back must be returned, not null: a refused target lets the search go on to what lies
        // beneath. No frame runs between the change and the query, so destroying a component has
        // to count at once too.
        EXPECT_EQ(events.RaycastAt({360, 640}), back.Get()) << c.change;
        c.undo();
        EXPECT_EQ(events.RaycastAt({360, 640}), front.Get()) << c.change << " undone";
    }

    // The hit follows what moves, without a frame in between.
    front->SetPosition(Vec3(100, 100, 0));
    EXPECT_EQ(events.RaycastAt({360, 640}), back.Get());
    EXPECT_EQ(events.RaycastAt({100, 100}), front.Get());
    // Front is centred on (100, 100), so 20 units of width reach only from 90 to 110 and the query
    // at 120 misses. The size and position are then put back for the checks below.
    front->FindComponent<UiRect>()->SetSizeOffset(Vec2(20, 20));
    EXPECT_EQ(events.RaycastAt({120, 100}), nullptr);
    front->FindComponent<UiRect>()->SetSizeOffset(Vec2(200, 200));
    front->SetPosition(Vec3(360, 640, 0));

    // A filter on a parent clips its children (a mask); a blocking group's children are skipped too.
    auto child = Box("Child", {300, 640}, {50, 50}, front);
    EXPECT_EQ(events.RaycastAt({300, 640}), child.Get());
    // The point at 300 is left of the edge at 320, so the filter on Front rejects Front and Child
    // alike and Back gets the hit. The filter stays on for the rest of the test; later queries for
    // Front use x 360, which it lets through.
    front->AddComponent<LeftHalfHole>()->edge = 320;
    EXPECT_EQ(events.RaycastAt({300, 640}), back.Get());
    // A mask clips what lies below it: a scrolled-out item of a list is not hit.
    auto view = Box("View", {360, 1000}, {200, 100}, nullptr, false);
    view->AddComponent<RectMask>();
    auto shown = Box("Shown", {360, 1000}, {100, 50}, view);
    // Half spans x 410 to 510 while the view ends at 460. That makes 440 a hit and 490 a miss,
    // although both lie inside Half's own rectangle.
    auto half = Box("Half", {460, 1000}, {100, 50}, view);       // its right half sticks out
    auto hidden = Box("Hidden", {360, 1200}, {100, 50}, view);   // scrolled out entirely
    EXPECT_EQ(events.RaycastAt({360, 1000}), shown.Get());
    EXPECT_EQ(events.RaycastAt({440, 1000}), half.Get());
    EXPECT_EQ(events.RaycastAt({490, 1000}), nullptr);
    EXPECT_EQ(events.RaycastAt({360, 1200}), nullptr);
    // With the mask off, Hidden can be hit at its unchanged place, which shows that the mask alone
    // was hiding it and not its position.
    view->FindComponent<RectMask>()->SetEnabled(false);
    EXPECT_EQ(events.RaycastAt({360, 1200}), hidden.Get());

    // A later root canvas with a lower sorting order draws (and is hit) below.
    auto other = SceneObject::Create("Overlay");
    other->AddComponent<UiRect>();
    other->AddComponent<Canvas>()->sortingOrder = -1;
    // Under spans x 550 to 650 and Back ends at 560, so at 600 nothing else competes. The point is
    // hit even though its canvas sorts below the other one.
    auto under = Box("Under", {600, 640}, {100, 100}, other);
    EXPECT_EQ(events.RaycastAt({600, 640}), under.Get());
    EXPECT_EQ(events.RaycastAt({360, 640}), front.Get());
    other->FindComponent<Canvas>()->sortingOrder = 1;
    EXPECT_EQ(events.RaycastAt({360, 800}), back.Get()) << "the overlay covers only its box";
    // Created last on the canvas that now sorts higher, this box fills the screen and wins over
    // Front.
    auto cover = Box("Cover", {360, 640}, {720, 1280}, other);
    EXPECT_EQ(events.RaycastAt({360, 640}), cover.Get());
}

// Moves and resizes are brought into the target list in place; a move that changes which
// graphics can be hit (into or out of a mask) reads the scene again. Both must give the hits a
// fresh read would.
TEST_F(EventSystemTest, TheHitsFollowMovesOfParentsAndChildrenInAndOutOfAMask) {
    auto& events = EventSystem::Current();
    auto view = Box("View", {360, 640}, {200, 100}, nullptr, false);
    view->AddComponent<RectMask>();
    auto panel = Box("Panel", {360, 640}, {200, 100}, view, false);
    auto a = Box("A", {300, 640}, {40, 40}, panel);
    auto b = Box("B", {420, 640}, {40, 40}, panel);
    EXPECT_EQ(events.RaycastAt({300, 640}), a.Get());
    panel->SetLocalPosition(panel->LocalPosition() + Vec3(20, 0, 0));  // both children follow
    // After the shift A spans 300 to 340, so 285 is where it used to be. The view and the panel
    // both contain this point but were made with a final false, and neither is reported as a hit.
    EXPECT_EQ(events.RaycastAt({285, 640}), nullptr);
    EXPECT_EQ(events.RaycastAt({320, 640}), a.Get());
    EXPECT_EQ(events.RaycastAt({440, 640}), b.Get());
    b->SetPosition(Vec3(360, 900, 0));  // out of the mask
    EXPECT_EQ(events.RaycastAt({360, 900}), nullptr);
    EXPECT_EQ(events.RaycastAt({440, 640}), nullptr);
    b->SetPosition(Vec3(360, 640, 0));  // back in
    EXPECT_EQ(events.RaycastAt({360, 640}), b.Get());
    // A is centred on 320 and now spans 270 to 370, overlapping B at 340 to 380. At 350 both match
    // and B wins as the later sibling; at 280 there is only A.
    a->FindComponent<UiRect>()->SetSizeOffset(Vec2(100, 40));  // now reaches under b's left edge
    EXPECT_EQ(events.RaycastAt({350, 640}), b.Get());
    EXPECT_EQ(events.RaycastAt({280, 640}), a.Get());
    // The view now covers x 350 to 370 only. A still contains 280 but is clipped there, while B's
    // centre at 360 remains visible.
    view->FindComponent<UiRect>()->SetSizeOffset(Vec2(20, 100));  // the mask shrinks around the centre
    EXPECT_EQ(events.RaycastAt({280, 640}), nullptr);
    EXPECT_EQ(events.RaycastAt({360, 640}), b.Get());
    // The root canvas covers the screen wherever the object above it moves.
    auto holder = SceneObject::Create("Holder");
    canvas->SetParent(holder, false);
    // Reparenting the root canvas, and moving or scaling its new parent, must not shift the hits
    // in screen coordinates, even before another frame has run.
    EXPECT_EQ(events.RaycastAt({360, 640}), b.Get());
    holder->SetLocalPosition(Vec3(0, 100, 0));
    holder->SetLocalScale(Vec3(2, 2, 1));
    EXPECT_EQ(events.RaycastAt({360, 640}), b.Get());
    EXPECT_EQ(events.RaycastAt({280, 640}), nullptr);
}

TEST_F(EventSystemTest, AClickSendsEnterDownUpClickToTheHandlersOfTheHitObjectOrItsNearestAncestor) {
    auto panel = Box("Panel", {360, 640}, {400, 400});
    auto label = Box("Label", {360, 640}, {100, 50}, panel);  // no handler: the panel takes its events
    Record(panel);
    // Two recorders on one object: each handler component gets every event, which is why each
    // entry in the expected log appears twice.
    auto* second = Record(panel);
    // The release is one pixel off the press on each axis, too little to start a drag, so it still
    // counts as a click. The scroll in frame 7 happens over empty screen and must leave no entry.
    Play("2 move 360 640\n3 down 360 640\n4 up 361 641\n5 scroll 0 -3\n6 move 10 10\n7 scroll 0 1\n", 7);
    EXPECT_EQ(Joined(),
              "Panel:enter Panel:enter Panel:down Panel:down Panel:potential Panel:potential "
              "Panel:up Panel:up Panel:click Panel:click Panel:scroll Panel:scroll Panel:exit Panel:exit");
    EXPECT_EQ(second->Seen("scroll").at(0).scrollDelta, Vec2(0, -3));
    const PointerEvent click = second->Seen("click").at(0);
    EXPECT_EQ(click.pointerId, EventSystem::kMousePointer);
    EXPECT_EQ(click.button, 0);
    EXPECT_EQ(click.position, Vec2(361, 641));
    EXPECT_EQ(click.pressPosition, Vec2(360, 640));
    EXPECT_EQ(click.delta, Vec2(1, 1));
    EXPECT_EQ(click.clickCount, 1);
    // The press belongs to the panel, the nearest ancestor with a handler, while the raw press and
    // the entered object stay the label that was actually hit.
    EXPECT_EQ(click.pointerPress.Get(), panel.Get());
    EXPECT_EQ(click.rawPointerPress.Get(), label.Get());
    EXPECT_EQ(click.pointerEnter.Get(), label.Get());
    EXPECT_TRUE(click.eligibleForClick);
    EXPECT_FALSE(EventSystem::Current().IsPointerOverUi(EventSystem::kMousePointer));
}

TEST_F(EventSystemTest, ClickCountsRiseWithinTheMultiClickTimeAndAReleaseElsewhereIsNoClick) {
    auto* button = Record<Presser>(Box("Button", {360, 640}, {100, 100}));
    // A different object to release over. It has no recorder, so it adds nothing to the log.
    Box("Beside", {600, 640}, {100, 100});
    // 60 frames a second: clicks 4 frames apart, then 30 frames apart.
    Play("1 down 360 640\n2 up 360 640\n5 down 360 640\n6 up 360 640\n36 down 360 640\n37 up 360 640\n"
         "40 down 360 640\n41 up 600 640\n",
         42);
    std::vector<int> counts;
    for (const auto& d : button->Seen("click")) counts.push_back(d.clickCount);
    // The second click follows the first closely and counts 2; the half-second pause before the
    // third starts again at 1. The fourth press comes soon enough to continue the series but is
    // released on Beside, so there is no fourth entry.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(log.back(), "Button:up") << "released over another object: up, no click";
}

TEST_F(EventSystemTest, ADragBeginsPastTheThresholdTakesThePressAwayAndEnds) {
    auto list = Box("List", {360, 640}, {400, 400});
    auto* dragged = Record(list);
    auto item = Box("Item", {360, 640}, {100, 100}, list);
    // The item's recorder takes no drag events, so the drag looks further up and finds the list,
    // while the press stays with the item.
    Record<Presser>(item);
    // Pressed on the item, dragged 40 px over 4 frames: the item only presses, the list drags.
    Play("2 drag 360 640 400 640 4\n", 8);
    EXPECT_EQ(Joined(),
              "Item:enter List:enter Item:down List:potential List:begin Item:up List:drag List:drag "
              "List:drag List:drag List:drop List:end");
    std::vector<float> deltas;
    for (const auto& d : dragged->Seen("drag")) deltas.push_back(d.delta.x);
    EXPECT_EQ(deltas, (std::vector<float>{10, 10, 10, 10})) << "the release's own step is dragged too";
    EXPECT_EQ(dragged->seen.back().position, Vec2(400, 640));
    // The last event seen is the end of the drag. Starting the drag took the press from the item,
    // which got its up early and no click, so no pressed object is left, while the dragged one is
    // still set.
    EXPECT_EQ(dragged->seen.back().pointerPress.Get(), nullptr);
    EXPECT_EQ(dragged->seen.back().pointerDrag.Get(), list.Get());
}

TEST_F(EventSystemTest, TimelineClicksPressTheNamedObjectsCentreThroughTheEventSystem) {
    int clicks = 0;
    auto ok = Box("Ok", {360, 300}, {200, 100});
    ok->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Play("1 click Ok\n5 click Missing\n", 8);
    EXPECT_EQ(clicks, 1);
    // The line naming an object that doesn't exist is used up like the others, so it can't block
    // the timeline.
    EXPECT_EQ(timeline.Remaining(), 0u);

    // The rows build on each other and have no undo: the cover from the first row is still there
    // in the second and is removed in the third. Their order matters.
    struct Case {
        const char* what;
        std::function<void()> apply;
        int clicks;
    };
    // Declared outside the table because three of the lambdas share it: one creates the cover, the
    // next changes it and the third destroys it.
    Handle<SceneObject> cover;
    const Case cases[] = {
        {"a panel drawn over it takes the press", [&] { cover = Box("Cover", {360, 300}, {400, 400}); }, 0},
        {"a panel that lets raycasts through does not",
         [&] { cover->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }, 1},
        {"a hit filter refusing the centre", [&] {
             // With the cover gone, only the filter can stop the click: the button's centre at x
             // 360 is left of the edge at 400.
             SceneObject::DestroyImmediate(cover);
             ok->AddComponent<LeftHalfHole>()->edge = 400;
         }, 0},
        {"the button not interactable", [&] {
             // Removes the filter first, so that a missing click can only come from the button's
             // own setting.
             SceneObject::DestroyComponent(ok->FindComponent<LeftHalfHole>());
             ok->FindComponent<Button>()->SetInteractable(false);
         }, 0},
    };
    for (const Case& c : cases) {
        c.apply();
        clicks = 0;
        // Frames already run can't be scripted again, so the line is numbered for the next one. A
        // click presses in its frame and releases in the following one, which three frames cover.
        Play(std::to_string(Time::FrameCount() + 1) + " click Ok\n", 3);
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }
}

TEST_F(EventSystemTest, APressSelectsAButtonAPressElsewhereDeselectsItAndSubmitGoesToTheSelected) {
    int a = 0, b = 0;
    auto buttonA = Box("A", {200, 640}, {100, 100});
    auto* first = buttonA->AddComponent<Button>();
    first->onClick.AddListener([&] { ++a; });
    auto buttonB = Box("B", {520, 640}, {100, 100});
    auto* second = buttonB->AddComponent<Button>();
    second->onClick.AddListener([&] { ++b; });
    auto& events = EventSystem::Current();
    // The click spans frames 1 and 2 and leaves A selected. The submit in frame 4 then reaches A
    // without any pointer, raising the count from 1 to 2.
    Play("1 click A\n4 submit\n", 5);
    EXPECT_EQ(events.SelectedObject().Get(), buttonA.Get());
    EXPECT_TRUE(first->IsSelected());
    EXPECT_EQ(a, 2) << "the click, then the submit";
    // The point is outside both buttons, so the press clears the selection and the submit has no
    // receiver, leaving the count at 2.
    Play("6 down 700 100\n7 up 700 100\n8 submit\n", 3);  // over nothing
    EXPECT_EQ(events.SelectedObject().Get(), nullptr);
    EXPECT_FALSE(first->IsSelected());
    EXPECT_EQ(a, 2);
    events.SetSelectedObject(buttonB);
    EXPECT_TRUE(second->IsSelected());
    // Only frames 9 and 10 run, so A is pressed but not yet released. The selection must therefore
    // move on the press and not wait for the click.
    Play("9 submit\n10 click A\n", 2);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(second->IsSelected()) << "pressing A selected A instead";
    EXPECT_TRUE(first->IsSelected());
}

TEST_F(EventSystemTest, FingersPressTheirOwnObjectsAtTheSameTime) {
    auto* left = Record<Presser>(Box("Left", {200, 640}, {200, 200}));
    auto* right = Record<Presser>(Box("Right", {520, 640}, {200, 200}));
    auto& events = EventSystem::Current();
    auto& input = Input::Current();
    // Finger ids 0 and 3 leave a gap on purpose of the checks: ids identify pointers and are not
    // positions in a list. Only the first two lines run here; the others play as the engine steps
    // on below.
    Play("1 touch 0 down 200 640\n2 touch 3 down 520 640\n3 touch 0 move 210 640\n4 touch 3 up 520 640\n"
         "5 touch 0 up 700 1200\n",
         2);
    EXPECT_TRUE(events.IsPointerOverUi(0));
    EXPECT_TRUE(events.IsPointerOverUi(3));
    // The first finger sets mouse button 0, yet the mouse pointer itself is over nothing. If the
    // event system also treated that finger as a mouse, Left would be entered and pressed twice.
    EXPECT_FALSE(events.IsPointerOverUi(EventSystem::kMousePointer));
    EXPECT_EQ(input.TouchCount(), 2);
    EXPECT_TRUE(input.GetMouseButton(0)) << "the first finger is the primary pointer";
    Engine::Current().StepFrames(4, 1.0f / 60);
    // Finger 3 lifts on its object, so it clicks and then exits because the pointer is gone.
    // Finger 0 lifts far away, so its exit comes before the up and there is no click.
    EXPECT_EQ(Joined(), "Left:enter Left:down Right:enter Right:down Right:up Right:click Right:exit Left:exit Left:up");
    EXPECT_EQ(left->Seen("down").at(0).pointerId, 0);
    EXPECT_EQ(right->Seen("click").at(0).pointerId, 3);
    EXPECT_EQ(left->Seen("up").at(0).position, Vec2(700, 1200));
    EXPECT_EQ(input.TouchCount(), 0);
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_FALSE(events.IsPointerOverUi(0));
}

TEST_F(EventSystemTest, TimelineLinesExpandAndAMalformedLineIsNamed) {
    // The lines are out of order on purpose. Events are sorted by frame, and those in the same
    // frame keep the order of their lines: in frame 3 the drag's down comes before the release of
    // the click from frame 2.
    auto timeline = InputTimeline::Parse("3 drag 0 0 30 60 3 # three steps\n1 touch 2 down 5 6\n2 click Ok  \n4 submit\n");
    std::vector<std::string> seen;
    for (const InputTimeline::Event& e : timeline.Events())
        seen.push_back(std::to_string(e.frame) + ":" + std::to_string(static_cast<int>(e.kind)) + ":" +
                       std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y)) + e.name);
    using K = InputTimeline::Kind;
    // Builds the expected text in the same form as the loop above. The three-step drag presses in
    // frame 3, moves by (10, 20) a frame and spends its last step on the release at (30, 60) in
    // frame 6.
    auto line = [](int frame, K kind, int x, int y, std::string name = "") {
        return std::to_string(frame) + ":" + std::to_string(static_cast<int>(kind)) + ":" + std::to_string(x) + "," +
               std::to_string(y) + name;
    };
    EXPECT_EQ(seen, (std::vector<std::string>{line(1, K::TouchDown, 5, 6), line(2, K::Click, 0, 0, "Ok"),
                                              line(3, K::Down, 0, 0), line(3, K::ClickRelease, 0, 0, "Ok"),
                                              line(4, K::Move, 10, 20), line(4, K::Submit, 0, 0),
                                              line(5, K::Move, 20, 40), line(6, K::Up, 30, 60)}));

    // Covers bad frames, unknown verbs, missing or extra values, bad finger ids and a drag of zero
    // steps. Frame 0 is refused, so frames count from 1.
    for (const char* bad : {"x down 1 2", "4 press 1 2", "4 down 1", "0 down 1 2", "4 down 1 2 3", "4 touch down 1 2",
                            "4 touch 1 press 1 2", "4 touch -1 down 1 2", "4 drag 1 2 3 4", "4 drag 1 2 3 4 0",
                            "4 click", "4 submit now", "4 scroll 1"}) {
        try {
            InputTimeline::Parse(std::string("1 up 0 0\n\n") + bad + "\n");
            ADD_FAILURE() << bad;
        } catch (const InputTimelineError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("input timeline line 3 \"" + std::string(bad) + "\": "))
                << e.what();
        }
    }
}

TEST_F(EventSystemTest, EventTriggersFromUiDataRunTheirStoredCallsOnTheirEventType) {
    // Pointer-up (3) hides the target; pointer-enter (0) shows the badge; a click entry (4) and a
    // code listener on the same entry both run.
    auto objects = SceneData::Parse(R"({"objects": [
      {"name": "Hit", "components": [
         {"type": "UiRect", "sizeOffset": [100, 100]}, {"type": "Image"},
         {"type": "EventTrigger", "triggers": [
            {"eventID": 3, "callback": [{"target": {"ref": "target"}, "method": "SetSwitchedOn", "bool": false}]},
            {"eventID": 0, "callback": [{"target": {"ref": "badge"}, "method": "SetSwitchedOn", "bool": true}]},
            {"eventID": 4}]}],
       "children": [{"name": "Target", "id": "target"}, {"name": "Badge", "id": "badge", "active": false}]}]})")
                       .Build(canvas);
    auto hit = objects.at(0);
    hit->SetPosition(Vec3(360, 640, 0));
    auto* trigger = hit->FindComponent<EventTrigger>();
    // Stops the test here if the count is wrong, since the entries are accessed by index below.
    ASSERT_EQ(trigger->triggers.size(), 3u);
    EXPECT_EQ(trigger->triggers[0].eventID, EventTriggerType::PointerUp);
    int clicks = 0;
    // The third entry has no stored calls, so its effect is seen through this listener alone. It
    // adds the event's click count, which is 1 for a single click.
    trigger->triggers[2].callback.AddListener([&](PointerEvent& d) { clicks += d.clickCount; });
    auto target = hit->FindChild("Target");
    auto badge = hit->FindChild("Badge");

    auto copy = SceneObject::Clone(hit, canvas);  // the copy's calls point at its own children
    // Moved away from the original, so the pointer script at (360, 640) can't trigger the copy.
    copy->SetPosition(Vec3(100, 100, 0));
    EXPECT_EQ(copy->FindComponent<EventTrigger>()->triggers[0].callback.calls[0].target.Get(), copy->FindChild("Target").Get());

    Play("1 move 360 640\n2 down 360 640\n", 2);
    EXPECT_TRUE(badge->SwitchedOn());
    // Still on after enter and down: the stored call that hides it belongs to pointer-up and must
    // not run early.
    EXPECT_TRUE(target->SwitchedOn());
    Play("3 up 360 640\n", 1);
    EXPECT_FALSE(target->SwitchedOn());
    EXPECT_EQ(clicks, 1);
    // The original's call hid only its own target; the copy's child of the same name is
    // unaffected.
    EXPECT_TRUE(copy->FindChild("Target")->SwitchedOn());

    // An event number that isn't accepted, an entry without one, and a call with a null target:
    // each must fail while the data is loaded, not later when an event arrives.
    for (const char* bad : {R"({"eventID": 17})", R"({"callback": []})",
                            R"({"eventID": 3, "callback": [{"target": null, "method": "Destroy"}]})"}) {
        const std::string doc = std::string(R"({"objects": [{"name": "X", "components": [{"type": "EventTrigger", "triggers": [)") +
                                bad + "]}]}]}";
        EXPECT_THROW(SceneData::Parse(doc).Build(canvas), SceneDataError) << bad;
    }
}

}  // namespace
}  // namespace UiInputTest
