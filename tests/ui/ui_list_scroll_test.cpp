// The list's moving side: pointer tracking, the snap after a fling, and what a destroyed list
// leaves behind.
#include <cstdlib>
#include <random>
#include <string>

#include "../platform/ui/UiInputFixture.h"
#include "ListFixture.h"
#include "platform/tween/TweenEngine.h"

namespace ListTest {
namespace {

using Framework::EAdsorbDirection;
using Framework::EDirection;

// Drives the list frame by frame: a test sets a velocity or pointer state, Step lets the list
// react, and the helpers read back the snap tween and the log. The pointer helpers only change
// input state, so the list sees a press or release at the next Step.
class ListScrollTest : public ListFixture {
protected:
    // Frames until the snap tween has finished (at most limit).
    int FramesUntilSnapped(int limit) {
        // The limit keeps a tween that never ends from hanging the test. The count then comes back
        // as the limit and fails the caller's duration check.
        int frames = 0;
        while (list->m_MoveAnim.IsActive() && frames < limit) {
            Step();
            ++frames;
        }
        return frames;
    }
    std::vector<std::string> SnapLines(const LogCapture& log) const {
        std::vector<std::string> out;
        // A search from position 0 only is a prefix test, so info messages that merely contain the
        // word further on are left out.
        for (auto& m : log.Messages(LogLevel::Info))
            if (m.rfind("List", 0) == 0) out.push_back(m);
        return out;
    }
    void Press(float x, float y) {
        Input::Current().SetMousePosition(x, y);
        Input::Current().SetMouseButton(0, true);
    }
    void Release(float x, float y) {
        Input::Current().SetMousePosition(x, y);
        Input::Current().SetMouseButton(0, false);
    }
};

// Both cases start at 1234 with a pitch of 100, so only the sign of the speed decides the
// boundary: +300 rounds up to 1300, -300 rounds down to 1200. The expected seconds follow from the
// sums beside the cases: 316 / 100 = 3.16 and 500 / 2 / 100 = 2.5.
TEST_F(ListScrollTest, AVerticalSnapRoundsTheWayTheContentMoves) {
    struct Case {
        float vy;
        EAdsorbDirection direction;
        float target, seconds;
        const char* line;
    };
    const Case cases[] = {
        {300, EAdsorbDirection::PositiveDirection, 1300, 3.16f, "List300"},   // |1300-1234+200+50| / 100
        {-300, EAdsorbDirection::NegativeDirection, 1200, 2.5f, "List-300"},  // (400+100) / 2 / 100
    };
    for (const Case& c : cases) {
        Make({.adsorb = true});
        Init(100);
        SetContentY(1234);
        scroll->SetVelocity(Vec2(0, c.vy));
        list->m_IsRolling = true;  // the content moved with this speed
        LogCapture log;
        Step();
        EXPECT_EQ(SnapLines(log), std::vector<std::string>{c.line});
        EXPECT_EQ(list->mAdsorbDirection, c.direction);
        EXPECT_FALSE(list->m_IsRolling);
        EXPECT_EQ(scroll->Velocity(), Vec2(0.0f));
        EXPECT_EQ(list->m_LoopVector3, Vec3(0, c.target, 0));
        // The 1 stands for the Step above, which started the snap. At 60 frames a second 3.16 s is
        // 189.6 frames and 2.5 s is 150; the tolerance of 1.5 absorbs the rounding to whole
        // frames.
        const int frames = 1 + FramesUntilSnapped(1000);
        EXPECT_NEAR(frames, c.seconds * 60.0f, 1.5f);
        EXPECT_EQ(ContentPosition(), Vec3(0, c.target, 0));
        Step(30);
        EXPECT_EQ(SnapLines(log).size(), 1u);  // once snapped, no second snap
        // The list goes at once, so the next case builds its own without this one still reacting
        // to input or logging.
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListScrollTest, AFlingSnapsOnceInertiaHasSlowedItBelowTheRollSpeed) {
    Make({.adsorb = true});
    Init(100);
    SetContentY(1000);
    scroll->SetVelocity(Vec2(0, 2000));
    LogCapture log;
    int frames = 0;
    // From 2000 the speed needs about 42 frames to fall below 500 at 3.3% a frame, so 600 is only
    // a guard against an endless loop.
    while (SnapLines(log).empty() && frames < 600) {
        Step();
        ++frames;
        // Asked again after the Step, because the snap may have started in that very frame, and
        // then a tween is expected.
        if (SnapLines(log).empty()) {
            EXPECT_TRUE(list->m_MoveAnim.IsNull());
        }
    }
    ASSERT_EQ(SnapLines(log).size(), 1u);
    // Skips the four letters of "List" to read the speed behind them. The last speed at or above
    // 500 loses about 3.3%, giving at least 483, hence the window from 480 to 500.
    const float logged = std::strtof(SnapLines(log)[0].c_str() + 4, nullptr);
    EXPECT_LT(logged, 500.0f);
    EXPECT_GT(logged, 480.0f);  // the first frame below 500 (about 3.3% lost a frame)
    // 400 frames are about 6.7 s, well beyond the 3.16 s snap of the test above, so the content
    // has come to rest and a second snap would have shown in the log.
    Step(400);
    EXPECT_EQ(SnapLines(log).size(), 1u);
    EXPECT_EQ(std::fmod(ContentPosition().y, 100.0f), 0.0f);  // on an item boundary
}

TEST_F(ListScrollTest, APressDuringASnapKillsItAndTheReleaseSnapsAgain) {
    Make({.adsorb = true});
    Init(100);
    SetContentY(1234);
    scroll->SetVelocity(Vec2(0, 300));
    list->m_IsRolling = true;
    LogCapture log;
    // Ten frames are a small part of a snap that takes about 190, so the press lands in the middle
    // of it.
    Step(10);
    ASSERT_TRUE(list->m_MoveAnim.IsActive());
    // A copy of the handle, because the release puts a new tween into the member and the old one
    // must still be told apart from it.
    const Platform::TweenHandle first = list->m_MoveAnim;
    Press(200, 200);
    Step();
    EXPECT_TRUE(list->m_IsDown);
    EXPECT_EQ(list->m_MousePos, Vec3(200, 200, 0));
    scroll->SetVelocity(Vec2(0, 100));  // the finger moves the content
    // The kill is checked only after this second frame, once the held content has a speed again.
    Step();
    EXPECT_FALSE(first.IsActive());
    Release(200, 300);
    Step();
    EXPECT_FALSE(list->m_IsDown);
    EXPECT_TRUE(list->m_MoveAnim.IsActive());
    EXPECT_FALSE(list->m_MoveAnim == first);
    EXPECT_EQ(SnapLines(log).size(), 2u);
}

// The speed is +50 in both cases, so it can't be what picks the direction; the pointer's travel
// from press to release does. From -1234 the way to -1300 is 66 px and to -1200 is 34 px, which
// gives 0.66 s and 0.34 s at 100 px a second.
TEST_F(ListScrollTest, AHorizontalSnapRoundsTheWayThePointerWent) {
    struct Case {
        float pressX, releaseX;
        EAdsorbDirection direction;
        float target, seconds;
    };
    const Case cases[] = {
        {300, 100, EAdsorbDirection::PositiveDirection, -1300, 0.66f},  // dragged left: k = 11
        {100, 300, EAdsorbDirection::NegativeDirection, -1200, 0.34f},  // dragged right: k = 10
    };
    for (const Case& c : cases) {
        Make({.direction = EDirection::Horizontal, .adsorb = true});
        Init(100);
        Press(c.pressX, 50);
        // The press needs a frame of its own, so that the list knows where the pointer went down
        // before the release moves it.
        Step();
        SetContentX(-1234);
        scroll->SetVelocity(Vec2(50, 0));
        list->m_IsRolling = true;
        Release(c.releaseX, 50);
        LogCapture log;
        Step();
        EXPECT_EQ(list->mAdsorbDirection, c.direction);
        EXPECT_EQ(list->m_LoopVector3.x, c.target);
        EXPECT_TRUE(SnapLines(log).empty());  // only vertical snaps log
        const int frames = 1 + FramesUntilSnapped(1000);
        EXPECT_NEAR(frames, c.seconds * 60.0f, 1.5f);
        EXPECT_EQ(ContentPosition().x, c.target);
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListScrollTest, AFlingThroughTheEventSystemScrollsRecyclesAndSnaps) {
    auto canvas = UiInputTest::ScreenCanvas();
    Make({.adsorb = true});
    root->SetParent(canvas, false);
    view->AddComponent<Image>();  // what pointers hit
    view->SetPosition(Vec3(360, 640, 0));
    Init(1000);
    LogCapture log;
    // A quick upward flick: 300 px in 6 frames.
    InputTimeline timeline = InputTimeline::Parse("3 drag 360 500 360 800 6\n");
    timeline.Install();
    Step(10);  // pressed in frame 3, released in frame 9
    EXPECT_GT(ContentPosition().y, 200.0f + 300.0f);  // dragged, then gliding
    EXPECT_TRUE(list->m_IsRolling);
    Step(300);
    ASSERT_EQ(SnapLines(log).size(), 1u);
    EXPECT_FALSE(list->m_MoveAnim.IsActive());
    EXPECT_EQ(std::fmod(ContentPosition().y, 100.0f), 0.0f);
    EXPECT_GT(list->m_StartIndex, 5);
    // Each shown item that was not hidden again must be in the active list, so the difference
    // catches a lost or doubled callback during recycling.
    EXPECT_EQ(listener->Count("show") - listener->Count("hide"), list->m_ActiveList.size());
    EXPECT_LE(list->ItemCount(), 6u);  // the pool (4 + 1, +1 for the snap's offset) and no more
    ExpectConsistent();
}

// A snapping looping list 600 wide (or high) with 8 items of 150 and no spacing, dragged and
// flung through the event system by 100 seeded gestures: wherever the loop wraps the content
// back into the middle copy, it comes to rest on an item boundary.
TEST_F(ListScrollTest, ASnappingLoopAlwaysRestsOnABoundaryAfterSeededDragsAndFlings) {
    int horizontalWraps = 0, verticalWraps = 0;
    for (int seed = 0; seed < 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<uint32_t>(seed));
        auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        const bool horizontal = seed % 2 == 0;
        auto canvas = UiInputTest::ScreenCanvas();
        Make({.direction = horizontal ? EDirection::Horizontal : EDirection::Vertical,
              .view = {600, 600},
              .item = {150, 150},
              .loop = true,
              .adsorb = true});
        root->SetParent(canvas, false);
        view->AddComponent<Image>();
        view->SetPosition(Vec3(360, 640, 0));
        Init(8);
        // One to four gestures, each a drag of up to 280 px either way over 2 (a fling) to 40
        // frames, some started while the last one still glides or snaps.
        std::string lines;
        int frame = 3;
        const int gestures = uniform(1, 4);
        for (int g = 0; g < gestures; ++g) {
            const int from = uniform(-40, 40), by = uniform(-280, 280), frames = uniform(2, 40);
            const int x0 = 360 + (horizontal ? from : 0), y0 = 640 + (horizontal ? 0 : from);
            const int x1 = x0 + (horizontal ? by : 0), y1 = y0 + (horizontal ? 0 : by);
            lines += std::to_string(frame) + " drag " + std::to_string(x0) + " " + std::to_string(y0) + " " +
                     std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(frames) + "\n";
            frame += frames + uniform(1, 90);
        }
        InputTimeline timeline = InputTimeline::Parse(lines);
        timeline.Install();
        int wraps = 0;
        float last = horizontal ? ContentPosition().x : ContentPosition().y;
        for (int f = 0; f < frame + 1200; ++f) {
            Step();
            const float now = horizontal ? ContentPosition().x : ContentPosition().y;
            wraps += std::abs(now - last) >= 600.0f;  // a jump of a whole period of 1200
            last = now;
            if (f > frame && !list->m_MoveAnim.IsActive() && scroll->Velocity() == Vec2(0.0f) && !list->m_IsRolling)
                break;
        }
        ASSERT_FALSE(list->m_MoveAnim.IsActive());
        const Vec3 resting = ContentPosition();
        Step(60);
        EXPECT_EQ(ContentPosition(), resting) << "nothing moves it any more";
        // The boundaries a snap goes to: x = -(150k + 300 - 75), y = 150k + 300.
        const float rest = horizontal ? -ContentPosition().x - 225.0f : ContentPosition().y - 300.0f;
        EXPECT_NEAR(rest / 150.0f, std::round(rest / 150.0f), 1e-3f)
            << lines << "rests at " << (horizontal ? "x " : "y ") << (horizontal ? resting.x : resting.y);
        (horizontal ? horizontalWraps : verticalWraps) += wraps;
        ExpectConsistent();
        Engine::Reset();
    }
    // The gestures did take the content across the loop's edges, both ways and on both axes.
    EXPECT_GT(horizontalWraps, 5);
    EXPECT_GT(verticalWraps, 5);
}

// An item height of 0 leaves no boundaries to round to. Though the list is marked as rolling at a
// speed slow enough to snap, no tween may start and no item becomes active, whatever the count of
// 100 says.
TEST_F(ListScrollTest, AListWithoutPitchNeverSnaps) {
    Make({.item = {100, 0}, .adsorb = true});
    Init(100);
    scroll->SetVelocity(Vec2(0, 100));
    list->m_IsRolling = true;
    Step(5);
    EXPECT_TRUE(list->m_MoveAnim.IsNull());
    EXPECT_TRUE(list->m_ActiveList.empty());
}

TEST_F(ListScrollTest, WithoutSnappingNothingSnaps) {
    Make({});
    Init(100);
    SetContentY(1234);
    scroll->SetVelocity(Vec2(0, 300));
    Step(120);
    // The test never sets this flag itself: the moving content raised it, and without a snap
    // nothing has cleared it after two seconds.
    EXPECT_TRUE(list->m_IsRolling);
    EXPECT_TRUE(list->m_MoveAnim.IsNull());
}

TEST_F(ListScrollTest, ADestroyedListLeavesNoHandlerAndStopsItsSnap) {
    Make({.adsorb = true});
    Init(100);
    // The second call is deliberate: it leaves two handlers on the scroll event, and destroying
    // the list must remove both, not just the latest.
    Init(100);
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 2u);
    // The view outlives the list: moved elsewhere, then the list's object goes.
    view->SetParent(nullptr);
    SetContentY(1234);
    scroll->SetVelocity(Vec2(0, 300));
    list->m_IsRolling = true;
    Step();
    // Copied out because the list, and its member with it, is gone when the tween is checked.
    const Platform::TweenHandle snap = list->m_MoveAnim;
    ASSERT_TRUE(snap.IsActive());
    SceneObject::Destroy(root);
    Step();
    EXPECT_FALSE(snap.IsActive());
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 0u);
    scroll->SetVelocity(Vec2(0, 500));
    Step(10);  // value changes reach no handler of a missing list
}

}  // namespace
}  // namespace ListTest
