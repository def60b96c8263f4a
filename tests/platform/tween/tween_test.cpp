/*
 * Drives tweens through the engine's frame step and checks the values and callbacks that come out.
 * A test creates a tween with a free function, adjusts it through the returned handle, then
 * advances time with Frame or Frames and reads the target back. Creation alone changes no value,
 * except through From, so the expected numbers follow from the count of steps. The later tests
 * apply the same pattern to UI components, plain floats and null targets.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using namespace Platform;

namespace {

// A one-second tween takes ten of these frames, so five frames are its half-way point.
constexpr float kFrame = 0.1f;

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override { object = SceneObject::Create("Target"); }
    static void Frame(float dt = kFrame) { Engine::Current().Step(dt); }
    static void Frames(int n, float dt = kFrame) { Engine::Current().StepFrames(n, dt); }
    float X() const { return object->LocalPosition().x; }

    // Made anew for each test in SetUp, so a position starts at zero unless the test moves it.
    Handle<SceneObject> object;
};

// Compares with a tolerance because summed 0.1 steps are not exact in binary floating point.
void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- timing ----

TEST_F(TweenTest, ALinearMoveIsHalfWayAtHalfTimeAndCompletesOnTheStepThatReachesItsEnd) {
    int completed = 0;
    // Linear has to be asked for here: under the default ease the half-way value would not be 5.
    TweenHandle h = TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear);
    h.OnComplete([&] { ++completed; });
    EXPECT_EQ(X(), 0.0f);  // creating never moves
    Frames(5);
    EXPECT_NEAR(X(), 5.0f, 1e-4f);
    EXPECT_TRUE(h.IsActive());
    // Nine frames make 0.9 s, so the tween must still be running; the tenth completes it.
    Frames(4);
    EXPECT_EQ(completed, 0);
    Frame();
    EXPECT_EQ(completed, 1);
    // Compared exactly: the last step must write the end value itself, not an interpolation that
    // carries rounding error.
    EXPECT_EQ(X(), 10.0f);
    EXPECT_FALSE(h.IsActive());
    Frames(3);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, TheDefaultEaseIsOutQuad) {
    TweenLocalPosition(object, Vec3(100, 0, 0), 1.0f);
    Frames(5);
    // Out-quad gives 1 - (1 - t)^2, which at t = 0.5 is 0.75, hence 75 of 100.
    EXPECT_NEAR(X(), 75.0f, 1e-3f);
}

TEST_F(TweenTest, AZeroDurationCompletesAtItsFirstStepNeverInTheCreatingCall) {
    bool completed = false;
    TweenHandle h = TweenLocalPosition(object, Vec3(3, 0, 0), 0.0f);
    h.OnComplete([&] { completed = true; });  // set right after creation: still fires
    EXPECT_FALSE(completed);
    EXPECT_TRUE(h.IsActive());
    Frame();
    EXPECT_TRUE(completed);
    EXPECT_EQ(X(), 3.0f);
}

TEST_F(TweenTest, ATweenCreatedDuringTheStepFirstAdvancesInTheNextStep) {
    auto other = SceneObject::Create("Other");
    TweenHandle second;
    // The callback stores the new handle in a variable of the test, so its state can be checked
    // after the step that created it.
    TweenLocalPosition(object, Vec3(1, 0, 0), 0.0f).OnComplete([&] {
        second = TweenLocalPosition(other, Vec3(10, 0, 0), 0.0f);
    });
    // This step completes the first tween and creates the second. The second has no duration
    // either, yet must wait for the following step.
    Frame();
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(other->LocalPosition().x, 0.0f);
    Frame();
    EXPECT_EQ(other->LocalPosition().x, 10.0f);
    EXPECT_FALSE(second.IsActive());
}

TEST_F(TweenTest, ScaledTimeDrivesTweens) {
    Engine::Current().SetTimeScale(0.5f);
    TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear);
    // Ten frames of 0.1 s at half speed are 0.5 s of tween time, half of the one-second move.
    Frames(10);
    EXPECT_NEAR(X(), 5.0f, 1e-4f);
}

TEST_F(TweenTest, TheStartValueIsReadWhenTheDelayEnds) {
    TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(3);
    EXPECT_EQ(X(), 0.0f);
    // Moves the target 0.3 s into the 0.5 s delay. A start value captured at creation would be 0
    // and would give 5 instead of 8 at the end.
    object->SetLocalPosition(Vec3(6, 0, 0));
    Frames(2);  // the delay ends exactly: the tween starts from 6 and has not moved yet
    EXPECT_NEAR(X(), 6.0f, 1e-4f);
    // Half of the way from 6 to 10 is 2, so x reaches 8.
    Frames(5);
    EXPECT_NEAR(X(), 8.0f, 1e-4f);
}

TEST_F(TweenTest, AFrameLongerThanTheDelayMovesByTheRest) {
    TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear).SetDelay(0.25f);
    // The delay uses 0.25 s of this 0.5 s frame and the other 0.25 s moves the target, a quarter
    // of 10.
    Frame(0.5f);
    EXPECT_NEAR(X(), 2.5f, 1e-4f);
}

TEST_F(TweenTest, FromRunsFromTheEndValueToTheValueAtTheCall) {
    object->SetPosition(Vec3(4, 5, 6));
    // From swaps the ends: the position held now, (4, 5, 6), becomes the goal and the argument
    // becomes the start. Half-way is therefore (2, 2.5, 3).
    TweenPosition(object, Vec3(0, 0, 0), 1.0f).SetEase(Ease::Linear).From();
    ExpectVec(object->Position(), Vec3(0, 0, 0));  // jumps to the from value at once
    Frames(5);
    ExpectVec(object->Position(), Vec3(2, 2.5f, 3));
    Frames(5);
    ExpectVec(object->Position(), Vec3(4, 5, 6));
}

// ---- loops ----

struct LoopCase {
    // A count of -1 repeats without end, and 0 behaves like a single run.
    int loops;
    LoopMode type;
    int frames;
    float expectedX;
    bool active;
};

TEST_F(TweenTest, LoopsRestartPingPongAndIncrement) {
    // Each loop lasts ten frames, so 15 frames stop half-way through the second. Ping-pong runs
    // that loop backwards: two loops end at 0 and three at 10. Incremental starts it where the
    // first ended, giving 15 and then 20. The endless case is half-way through its eleventh loop
    // after 105 frames.
    const LoopCase cases[] = {
        {2, LoopMode::Restart, 15, 5.0f, true},
        {2, LoopMode::Restart, 20, 10.0f, false},
        {2, LoopMode::PingPong, 15, 5.0f, true},
        {2, LoopMode::PingPong, 20, 0.0f, false},
        {3, LoopMode::PingPong, 30, 10.0f, false},
        {2, LoopMode::Incremental, 15, 15.0f, true},
        {2, LoopMode::Incremental, 20, 20.0f, false},
        {-1, LoopMode::Restart, 105, 5.0f, true},
        {0, LoopMode::Restart, 10, 10.0f, false},
    };
    for (const LoopCase& c : cases) {
        // The start value is read from the object, so what the previous case left behind must be
        // cleared first.
        object->SetLocalPosition(Vec3(0.0f));
        int completed = 0;
        TweenHandle h = TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        h.OnComplete([&] { ++completed; });
        Frames(c.frames);
        EXPECT_NEAR(X(), c.expectedX, 1e-3f) << c.loops << "/" << static_cast<int>(c.type) << " after " << c.frames;
        EXPECT_EQ(h.IsActive(), c.active) << c.loops << "/" << static_cast<int>(c.type);
        EXPECT_EQ(completed, c.active ? 0 : 1) << "completion only after the last loop";
        // Cases that are still active would otherwise go on writing to the same object during the
        // next case.
        h.Kill();
    }
}

TEST_F(TweenTest, WithoutAutoKillACompletedTweenStaysActiveUntilKilled) {
    int completed = 0;
    TweenHandle h = TweenLocalPosition(object, Vec3(1, 0, 0), 0.2f).SetAutoKill(false);
    h.OnComplete([&] { ++completed; });
    // The tween ends after two frames; the other three show that staying active does not fire the
    // completion again.
    Frames(5);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(TweenEngine::Current().ActiveCount(), 1u);
    h.Kill();
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, SnappingRoundsToWholeUnits) {
    TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear).SetSnapping(true);
    Frames(3);
    EXPECT_EQ(X(), 3.0f);
    // Brings the elapsed time to 0.34 s, a raw value of 3.4, which rounds back to 3.
    Frame(0.04f);
    EXPECT_EQ(X(), 3.0f);
}

// ---- handles and kill ----

TEST_F(TweenTest, KillStopsWhereItIsWithoutCompleting) {
    bool completed = false;
    TweenHandle h = TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear);
    h.OnComplete([&] { completed = true; });
    Frames(3);
    h.Kill();
    EXPECT_FALSE(h.IsActive());
    // Long enough for the whole tween to have finished had the kill not taken effect.
    Frames(20);
    EXPECT_NEAR(X(), 3.0f, 1e-4f);
    EXPECT_FALSE(completed);
    h.Kill();  // a second kill does nothing
}

TEST_F(TweenTest, AnOldHandleNeverTouchesTheTweenThatReusesItsSlot) {
    TweenHandle first = TweenLocalPosition(object, Vec3(1, 0, 0), 0.0f);
    Frames(2);  // completed and its slot freed
    ASSERT_FALSE(first.IsActive());
    TweenHandle second = TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f);
    // Gives a second kind of stale handle, one ended by a kill rather than by completion, so both
    // ways of freeing a slot are covered.
    TweenHandle killed = TweenLocalPosition(object, Vec3(5, 0, 0), 1.0f);
    killed.Kill();
    Frame();
    TweenHandle third = TweenLocalPosition(SceneObject::Create("B"), Vec3(5, 0, 0), 1.0f);
    first.Kill();
    killed.Kill();
    // Setters on a stale handle still return something that can be chained, but must not change
    // the delay or callbacks of a live tween.
    first.SetDelay(5).OnComplete([] { FAIL() << "a stale handle reached a new tween"; });
    EXPECT_TRUE(second.IsActive());
    EXPECT_TRUE(third.IsActive());
    EXPECT_FALSE(TweenHandle().IsActive());
}

TEST_F(TweenTest, AHandleFromBeforeAnEngineResetIsInert) {
    TweenHandle old = TweenLocalPosition(object, Vec3(1, 0, 0), 1.0f);
    // Tweens made before the reset are gone, and their handles must not match tweens made
    // afterwards, even when those are created in the same order.
    Engine::Reset();
    EXPECT_FALSE(old.IsActive());
    auto fresh = SceneObject::Create("Fresh");
    TweenHandle next = TweenLocalPosition(fresh, Vec3(1, 0, 0), 1.0f);
    old.Kill();
    EXPECT_TRUE(next.IsActive());
}

TEST_F(TweenTest, ATweenMayKillItselfOrOthersFromItsCallbacks) {
    auto other = SceneObject::Create("Other");
    TweenHandle victim = TweenLocalPosition(other, Vec3(10, 0, 0), 1.0f);
    bool victimCompleted = false;
    victim.OnComplete([&] { victimCompleted = true; });
    TweenHandle self;
    int updates = 0;
    bool completed = false;
    self = TweenLocalPosition(object, Vec3(10, 0, 0), 1.0f).SetEase(Ease::Linear);
    // Both handles are captured by reference, since self is assigned before its callback is
    // attached and is read only when the callback runs. On the second update the victim is already
    // dead, so that kill must do nothing.
    self.OnUpdate([&] {
        ++updates;
        victim.Kill();
        if (updates == 2) self.Kill();
    });
    self.OnComplete([&] { completed = true; });
    Frames(20);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(victimCompleted);
    // The update callback runs after the value is written: the kill in the second frame leaves x
    // at 2, not 1.
    EXPECT_NEAR(X(), 2.0f, 1e-4f);
}

TEST_F(TweenTest, KillingItselfInsideItsCompletionCallbackIsHarmless) {
    int completed = 0;
    TweenHandle h = TweenLocalPosition(object, Vec3(1, 0, 0), 0.1f);
    h.OnComplete([&] {
        ++completed;
        EXPECT_TRUE(h.IsActive());  // still active inside its own callback
        h.Kill();
        // a new tween started from the callback is not disturbed by that kill
        TweenLocalScale(object, Vec3(2.0f), 0.1f);
    });
    // The first frame completes the move and starts the scale tween, which needs one later frame
    // of its own.
    Frames(3);
    EXPECT_EQ(completed, 1);
    ExpectVec(object->LocalScale(), Vec3(2.0f));
}

TEST_F(TweenTest, KillAllFromACallbackStopsEveryTweenWithoutCompleting) {
    int completions = 0;
    for (int i = 0; i < 3; ++i)
        TweenLocalPosition(SceneObject::Create("o"), Vec3(1, 0, 0), 1.0f).OnComplete([&] { ++completions; });
    TweenLocalPosition(object, Vec3(1, 0, 0), 0.0f).OnComplete([&] {
        ++completions;
        KillAllTweens();
    });
    Frames(20);
    // The one completion is that of the tween that called the kill.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(TweenEngine::Current().ActiveCount(), 0u);
}

TEST_F(TweenTest, ADestroyedTargetStopsTheTweenWithoutErrorOrCallbacks) {
    LogCapture log;
    int calls = 0;
    TweenHandle h = TweenLocalPosition(object, Vec3(1, 0, 0), 0.5f);
    // Both callbacks share one counter, so a call of either kind after the destruction would show.
    h.OnUpdate([&] { ++calls; }).OnComplete([&] { ++calls; });
    Frame();
    EXPECT_EQ(calls, 1);
    SceneObject::Destroy(object);
    Frames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.IsActive());
    EXPECT_TRUE(log.Empty());
    // Starting a tween on a destroyed object gives a null handle instead of throwing.
    EXPECT_TRUE(TweenLocalPosition(object, Vec3(1, 0, 0), 1.0f).IsNull());
}

TEST_F(TweenTest, AnExceptionInACallbackIsLoggedAndOtherTweensGoOn) {
    LogCapture log;
    auto other = SceneObject::Create("Other");
    TweenLocalPosition(object, Vec3(1, 0, 0), 0.0f).OnComplete([] { throw std::runtime_error("boom"); });
    // Due in the same step as the throwing callback, so it reaches 7 only if the exception does
    // not end that step.
    TweenLocalPosition(other, Vec3(7, 0, 0), 0.0f);
    Frame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
    EXPECT_EQ(other->LocalPosition().x, 7.0f);
}

// ---- targets ----

TEST_F(TweenTest, WorldPositionUnderAParentAndLocalScale) {
    auto parent = SceneObject::Create("Parent");
    parent->SetLocalPosition(Vec3(100, 0, 0));
    object->SetParent(parent, false);
    TweenPosition(object, Vec3(110, 0, 0), 0.0f);
    TweenLocalScale(object, Vec3(2, 3, 4), 0.0f);
    Frame();
    // The tween works in world space: 110 under a parent at 100 leaves a local x of 10.
    ExpectVec(object->Position(), Vec3(110, 0, 0));
    ExpectVec(object->LocalPosition(), Vec3(10, 0, 0));
    ExpectVec(object->LocalScale(), Vec3(2, 3, 4));
}

TEST_F(TweenTest, RotationTakesTheShortWay) {
    object->SetAngles(Vec3(0, 350, 0));
    TweenRotation(object, Vec3(0, 10, 0), 1.0f).SetEase(Ease::Linear);
    Frames(5);
    // Half of the 20 degree turn from 350 to 10 lands on 0, which may be read back as slightly
    // under 360, so both sides are accepted.
    const float yaw = object->Angles().y;
    EXPECT_TRUE(yaw < 0.01f || yaw > 359.99f) << yaw;  // through 0, not through 180
    Frames(5);
    EXPECT_NEAR(object->Angles().y, 10.0f, 1e-2f);
}

TEST_F(TweenTest, UiRectanglePositionAxesAndSize) {
    auto* rect = object->AddComponent<UiRect>();
    rect->SetAnchorOffset(Vec2(1, 2));
    // Changes x alone; the y of 2 must survive.
    TweenAnchorOffsetX(rect, 50, 0.0f);
    Frame();
    EXPECT_EQ(rect->AnchorOffset(), Vec2(50, 2));
    TweenAnchorOffsetY(rect, -30, 0.0f);
    TweenSizeOffset(rect, Vec2(300, 40), 0.0f);
    Frame();
    EXPECT_EQ(rect->AnchorOffset(), Vec2(50, -30));
    EXPECT_EQ(rect->SizeOffset(), Vec2(300, 40));
    TweenAnchorOffset(rect, Vec2(0, 0), 1.0f).SetEase(Ease::Linear);
    Frames(5);
    EXPECT_NEAR(rect->AnchorOffset().x, 25.0f, 1e-3f);
    EXPECT_NEAR(rect->AnchorOffset().y, -15.0f, 1e-3f);
}

TEST_F(TweenTest, ColourAndAlphaOfImagesTextsAndCanvasGroups) {
    auto* image = object->AddComponent<Image>();
    auto* text = SceneObject::Create("Label")->AddComponent<Text>();
    auto* group = SceneObject::Create("Group")->AddComponent<CanvasGroup>();
    TweenColor(image, Color{0, 0.5f, 1, 0.2f}, 0.0f);
    // Five frames take the alpha half of the way from 1 to 0, while the zero-duration tweens
    // beside it end in the first frame.
    TweenAlpha(text, 0.0f, 1.0f).SetEase(Ease::Linear);
    TweenAlpha(group, 0.25f, 0.0f);
    Frames(5);
    EXPECT_EQ(image->GetColor(), (Color{0, 0.5f, 1, 0.2f}));
    EXPECT_NEAR(text->Alpha(), 0.5f, 1e-4f);
    EXPECT_EQ(text->GetColor().r, 1.0f);  // alpha alone
    EXPECT_EQ(group->Alpha(), 0.25f);
}

TEST_F(TweenTest, SliderValueStaysInItsRange) {
    auto* slider = object->AddComponent<Slider>();
    slider->SetRange(0, 10);
    // The goal lies beyond the range on purpose. At 0.3 s the value is 6, which is 0.3 of 20, so
    // the goal is not cut to 10 beforehand; the value just stops at 10 once it gets there.
    TweenValue(slider, 20, 1.0f).SetEase(Ease::Linear);
    Frames(3);
    EXPECT_NEAR(slider->Value(), 6.0f, 1e-4f);
    Frames(7);
    EXPECT_EQ(slider->Value(), 10.0f);
}

TEST_F(TweenTest, TypingATextWithSpacesForTheCharactersNotYetReached) {
    auto* text = object->AddComponent<Text>();
    text->SetText("old");
    bool done = false;
    TweenText(text, "abcd", 1.0f, true, ScrambleMode::Custom, " ").SetEase(Ease::Linear).OnComplete([&] { done = true; });
    EXPECT_EQ(text->GetText(), "old");
    // Half of the time reveals two of four characters, and the custom filler, a space, stands in
    // for the other two, so the length stays at four.
    Frames(5);
    EXPECT_EQ(text->GetText(), "ab  ");
    Frames(5);
    EXPECT_EQ(text->GetText(), "abcd");
    EXPECT_TRUE(done);
}

TEST_F(TweenTest, AFloatThroughAGetterAndSetterReportsEveryUpdate) {
    float value = 0;
    std::vector<float> seen;
    // The getter supplies the start value and the setter receives the value of each step.
    TweenHandle h = TweenFloat([&] { return value; }, [&](float v) { value = v; }, 10, 1.0f).SetEase(Ease::Linear);
    h.OnUpdate([&] { seen.push_back(value); });
    Frames(12);
    // Twelve frames give ten updates: the completing step reports too, and the two frames after it
    // do not.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_NEAR(seen[0], 1.0f, 1e-4f);
    EXPECT_EQ(seen.back(), 10.0f);
}

TEST_F(TweenTest, MissingComponentsGiveNullHandles) {
    // The cast selects the overload for graphics, since TweenAlpha also accepts a canvas group and
    // a bare nullptr would not say which is meant.
    EXPECT_TRUE(TweenAlpha(static_cast<Graphic*>(nullptr), 0, 1).IsNull());
    EXPECT_TRUE(TweenAnchorOffsetX(nullptr, 0, 1).IsNull());
    EXPECT_TRUE(TweenText(nullptr, "x", 1).IsNull());
    TweenHandle none;
    none.SetEase(Ease::InQuad).Kill();  // inert
}

}  // namespace
