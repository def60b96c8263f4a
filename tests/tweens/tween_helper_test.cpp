// The tween helper as scripts use it: each member's property, ease, delay, from, loops and
// callback, driven frame by frame with a fixed delta of 0.1 s.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "tweens/CTweenHelper.h"
#include "ui/CUIText.h"

using namespace Platform;
using Framework::CTweenHelper;
using Framework::CUIText;

namespace {

// The helper's members take the ease as a plain int, so the enum is converted once here. A linear
// ease keeps the expected values simple: half of the time gives half of the distance.
constexpr int kLinear = static_cast<int>(Ease::Linear);

// Gives each test its own Lua environment, a scene object named "Panel" and a helper. Callbacks
// are Lua functions that append to global tables, and the tests read those tables back to see
// which callbacks ran, in which order and with what argument.
class TweenHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = LuaEnvironment::Create();
        // record stores the object's name, or the string "nil" when it gets no object, so a call
        // without its argument still leaves an entry. plain takes no parameters and marks its call
        // with a fixed word. A chunk that fails to load ends the setup here, before a test could
        // look up functions that don't exist.
        ASSERT_TRUE(env->RunChunk(R"(
            calls = {}
            function record(go) calls[#calls + 1] = go and go.name or "nil" end
            function plain() calls[#calls + 1] = "plain" end
            values = {}
            function number(v) values[#values + 1] = v end
        )", "setup"));
        go = SceneObject::Create("Panel");
        helper = std::make_shared<CTweenHelper>();
    }
    void TearDown() override { env->Dispose(); }

    // Looks the function up by its global name at the moment of the call, so the chunk that
    // defines it must have run before.
    ScriptFunction Fn(const char* name) const { return ScriptTable::Globals(*env).Function(name); }
    // Copies the global "calls" table into C++ strings. A missing table reads as an empty list,
    // but each entry must be a string, because the result of AsString is dereferenced unchecked.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (auto& v : ScriptTable::Globals(*env).Get<ScriptArray>("calls").value_or(ScriptArray{}))
            out.push_back(*v.AsString());
        return out;
    }
    // Ten frames make one second, so a tween of 1.0 s is halfway after Frames(5) and finished
    // after Frames(10).
    static void Frames(int n) { Engine::Current().StepFrames(n, 0.1f); }

    LuaEnvironmentPtr env;
    Handle<SceneObject> go;
    std::shared_ptr<CTweenHelper> helper;
    LogCapture log;
};

// Compares with a tolerance because the elapsed time is a sum of 0.1f steps, which floats can't
// hold exactly.
void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(TweenHelperTest, MoveXYZEasesToTheWorldPositionThenCallsBackAndEnds) {
    TweenHandle tw = helper->MoveXYZ(go, Vec3(10, 0, 0), kLinear, 1.0f, Fn("record"), 0.0f, false);
    Frames(5);
    ExpectVec(go->Position(), Vec3(5, 0, 0));
    // The callback belongs to the end of the tween, so halfway through nothing may have been
    // recorded.
    EXPECT_TRUE(Calls().empty());
    Frames(5);
    ExpectVec(go->Position(), Vec3(10, 0, 0));
    EXPECT_EQ(Calls(), std::vector<std::string>{"Panel"});
    EXPECT_FALSE(tw.IsActive());
}

// With the last argument true, the vector passed in is the start and the object's current position
// is the end.
TEST_F(TweenHelperTest, AFromMoveRunsFromTheEndValueToThePositionAtTheCall) {
    go->SetPosition(Vec3(4, 5, 6));
    helper->MoveXYZ(go, Vec3(0, 0, 0), kLinear, 1.0f, {}, 0.0f, true);
    // No frame has been stepped yet: the jump to the start value happens inside the call itself.
    // From there, half the way back to (4, 5, 6) is (2, 2.5, 3).
    ExpectVec(go->Position(), Vec3(0, 0, 0));
    Frames(5);
    ExpectVec(go->Position(), Vec3(2, 2.5f, 3));
    Frames(5);
    ExpectVec(go->Position(), Vec3(4, 5, 6));

    // Move animates the anchor offset of a UiRect instead of the world position. Running from 0
    // back to the 30 set here, it stands at 15 after half the time.
    auto* rect = go->AddComponent<UiRect>();
    rect->SetAnchorOffset(Vec2(30, 0));
    helper->Move(go, Vec2(0, 0), kLinear, 1.0f, {}, 0.0f, true);
    Frames(5);
    EXPECT_NEAR(rect->AnchorOffset().x, 15.0f, 1e-3f);
}

// Every member with a start delay leaves its object alone until the delay has passed.
struct DelayCase {
    const char* name;
    // Starts one member with a duration of 1 s and a delay of 2 s. The delay isn't in the same
    // place for each: MoveXYZ takes the from flag after it, and ScaleXYZLoop takes the loop mode
    // before it.
    std::function<TweenHandle(CTweenHelper&, const Handle<SceneObject>&)> start;
    // Reads the one component that the started tween changes, so a single loop can check scale,
    // rotation and position alike.
    std::function<float(const SceneObject&)> read;
};

TEST_F(TweenHelperTest, MembersWithAStartDelayBeginAfterIt) {
    go->AddComponent<UiRect>();
    const std::vector<DelayCase> cases = {
        {"ScaleXYZ", [](CTweenHelper& h, auto& o) { return h.ScaleXYZ(o, Vec3(3), kLinear, 1, {}, 2); },
         [](const SceneObject& o) { return o.LocalScale().x; }},
        {"ScaleXY", [](CTweenHelper& h, auto& o) { return h.ScaleXY(o, Vec2(3), kLinear, 1, {}, 2); },
         [](const SceneObject& o) { return o.LocalScale().x; }},
        {"RotateLoop", [](CTweenHelper& h, auto& o) { return h.RotateLoop(o, Vec3(0, 0, 90), kLinear, 1, 2, {}, 2); },
         [](const SceneObject& o) { return o.Angles().z; }},
        {"MoveXYZ", [](CTweenHelper& h, auto& o) { return h.MoveXYZ(o, Vec3(9), kLinear, 1, {}, 2, false); },
         [](const SceneObject& o) { return o.Position().x; }},
        {"ScaleXYZLoop", [](CTweenHelper& h, auto& o) { return h.ScaleXYZLoop(o, Vec3(3), kLinear, 1, 1, {}, 0, 2); },
         [](const SceneObject& o) { return o.LocalScale().x; }},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = SceneObject::Create(c.name);
        // ScaleXY makes no tween for an object without a UiRect, so every object in the loop gets
        // one.
        object->AddComponent<UiRect>();
        const float before = c.read(*object);
        TweenHandle tw = c.start(*helper, object);
        Frames(20);  // two seconds: the delay has just run out
        EXPECT_NEAR(c.read(*object), before, 1e-3f);
        Frames(1);
        // One linear frame covers about a tenth of the way: 0.2 for a scale from 1 to 3, 9 for the
        // angle and 0.9 for the position. The limit of 0.05 lies well below all of them and well
        // above rounding noise.
        EXPECT_GT(std::abs(c.read(*object) - before), 0.05f);
        // Ends the tween before the next case, whose frames would otherwise keep driving this
        // object too.
        tw.Kill();
    }
}

// A Vec2 target has no z, and the z scale ends at 0 instead of keeping its value. The size tween
// runs on the same object at the same time; the two don't disturb each other because they drive
// different properties.
TEST_F(TweenHelperTest, ScaleXYSendsTheZScaleToZeroAndSizeOffsetEases) {
    auto* rect = go->AddComponent<UiRect>();
    helper->ScaleXY(go, Vec2(2, 3), kLinear, 1.0f, Fn("record"), 0.0f);
    helper->DOSizeDelta(go, Vec2(300, 50), kLinear, 1.0f, {});
    Frames(10);
    ExpectVec(go->LocalScale(), Vec3(2, 3, 0));
    EXPECT_EQ(rect->SizeOffset(), Vec2(300, 50));
    EXPECT_EQ(Calls(), std::vector<std::string>{"Panel"});
}

// The second argument picks the axis: 1 moves x to the negated position, 0 moves y to the position
// as given. The other axis keeps its value, which is why x is still -300 after the second slide.
TEST_F(TweenHelperTest, ScrollRectSlideToMovesXToMinusThePositionOrYToPlusIt) {
    auto* rect = go->AddComponent<UiRect>();
    helper->ScrollRectSlideTo(rect, 1, 300.0f, 0.5f, Fn("plain"));
    Frames(5);
    EXPECT_EQ(rect->AnchorOffset(), Vec2(-300, 0));
    helper->ScrollRectSlideTo(rect, 0, 300.0f, 0.5f, {});
    Frames(5);
    EXPECT_EQ(rect->AnchorOffset(), Vec2(-300, 300));
    EXPECT_EQ(Calls(), std::vector<std::string>{"plain"});  // called without arguments
}

TEST_F(TweenHelperTest, RotationTakesTheShortWayAndNeverMoreThanOneTurn) {
    go->SetAngles(Vec3(0, 0, 350));
    helper->Rotate(go, Vec3(0, 0, 10), kLinear, 1.0f, {}, 0.0f);
    Frames(5);
    const float z = go->Angles().z;
    // Halfway from 350 to 10 by the short way is 360, which may read as slightly above 0 or
    // slightly below 360 after rounding, so both sides are accepted.
    EXPECT_TRUE(z < 0.01f || z > 359.99f) << z;  // through 0, not back through 180
    Frames(5);
    EXPECT_NEAR(go->Angles().z, 10.0f, 1e-2f);

    // The object already stands at 10 degrees, and 730 minus two full turns is 10 again, so there
    // is nothing left to turn.
    helper->Rotate(go, Vec3(0, 0, 730), kLinear, 1.0f, {}, 0.0f);  // two turns and ten degrees: ten
    Frames(5);
    EXPECT_NEAR(go->Angles().z, 10.0f, 1e-2f);
}

// Loops: the count passes through; the mode is the member's own or lType (unknown: restart).
TEST_F(TweenHelperTest, LoopModesAndTheCallbackAfterTheLastLoop) {
    // The handles returned by Create are dropped at once and the objects live on without them.
    // ObjectHandle fetches handles again for the calls below.
    auto* image = SceneObject::Create("Image")->AddComponent<Image>();
    auto* text = SceneObject::Create("Label")->AddComponent<Text>();
    auto imageObject = image->ObjectHandle(), textObject = text->ObjectHandle();
    helper->FadeLoop(imageObject, 0.0f, 1.0f, 2, {}, 0, 0.0f);  // restart
    helper->FadeLoop(textObject, 0.0f, 1.0f, 2, {}, 0, 0.0f);   // a text ping-pongs whatever it says
    helper->ScaleXYZLoop(go, Vec3(2), kLinear, 1.0f, 2, {}, 7, 0.0f);  // 7: restart
    helper->LocalMoveLoop(go, Vec3(10, 0, 0), kLinear, 1.0f, 3, Fn("record"), 0.0f, false);
    // All four loops run side by side with a run length of 1 s, so 12 frames put each of them 0.2
    // s into its second run.
    Frames(12);  // 0.2 s into the second run
    EXPECT_NEAR(image->Alpha(), 1.0f - EaseValue(kDefaultEase, 0.2f), 1e-3f);  // from 1 again
    // A run on its way back mirrors the progress: 0.2 s into it equals 0.8 of the way out, hence
    // EaseValue at 0.8 where the restarted image uses 0.2.
    EXPECT_NEAR(text->Alpha(), 1.0f - EaseValue(kDefaultEase, 0.8f), 1e-3f);   // on its way back
    EXPECT_NEAR(go->LocalScale().x, 1.2f, 1e-3f);
    // LocalMoveLoop takes no mode and ping-pongs by itself: 0.2 s into the way back from 10 leaves
    // 8. A restart would give 2.
    EXPECT_NEAR(go->LocalPosition().x, 8.0f, 1e-3f);
    Frames(8);
    EXPECT_TRUE(Calls().empty());  // two of three loops: no callback yet
    // Two runs, out and back, end at the origin. The third goes out again, so an odd count leaves
    // the object at the target, and the callback comes once for the whole loop.
    ExpectVec(go->LocalPosition(), Vec3(0, 0, 0));
    Frames(10);
    ExpectVec(go->LocalPosition(), Vec3(10, 0, 0));
    EXPECT_EQ(Calls(), std::vector<std::string>{"Panel"});
}

TEST_F(TweenHelperTest, NumberReportsEveryUpdateWithTheCurrentValueAndNothingAtTheEnd) {
    TweenHandle tw = helper->Number(0.0f, 10.0f, 1.0f, Fn("number"));
    // Two frames more than the tween lasts, so that a report after the end would show up as an
    // eleventh value.
    Frames(12);
    auto values = ScriptTable::Globals(*env).Get<ScriptArray>("values").value_or(ScriptArray{});
    ASSERT_EQ(values.size(), 10u);
    // Starts below the tween's range so that the first report passes the comparison too; after
    // that each value must be strictly greater than the one before.
    float last = -1;
    for (auto& v : values) {
        EXPECT_GT(*v.AsNumber(), last);
        last = static_cast<float>(*v.AsNumber());
    }
    // The first report comes after the first frame, with the eased value at 0.1 s. The start value
    // 0 itself is not reported.
    EXPECT_NEAR(*values[0].AsNumber(), EaseValue(kDefaultEase, 0.1f) * 10, 1e-4);
    EXPECT_EQ(*values.back().AsNumber(), 10.0);
    EXPECT_FALSE(tw.IsActive());
}

TEST_F(TweenHelperTest, KillStopsARunningTweenWithoutItsCallbackAndIgnoresAFinishedOne) {
    TweenHandle done = helper->ScaleXYZ(go, Vec3(2), kLinear, 0.2f, Fn("record"), 0.0f);
    Frames(2);
    ASSERT_EQ(Calls().size(), 1u);
    auto other = SceneObject::Create("Other");
    // Started after the first tween has finished and on another object, so that killing the old
    // handle would be noticed if it reached a newer tween.
    TweenHandle running = helper->LocalMove(other, Vec3(10, 0, 0), kLinear, 1.0f, Fn("record"), 0.0f, false);
    helper->Kill(done);  // finished: nothing happens, the newer tween runs on
    Frames(5);
    helper->Kill(running);
    // Steps well past the moment the killed tween would have ended. The object stays at 5, where
    // five of ten frames had brought it, and the count of calls stays at the one from the first
    // tween.
    Frames(10);
    EXPECT_NEAR(other->LocalPosition().x, 5.0f, 1e-3f);
    EXPECT_EQ(Calls().size(), 1u);
    // An empty handle is accepted and does nothing, so callers needn't check it first.
    helper->Kill(TweenHandle{});
}

TEST_F(TweenHelperTest, KillAllStopsEveryTweenOfTheAppAndPauseChangesNothing) {
    TweenHandle mine = helper->LocalMove(go, Vec3(10, 0, 0), kLinear, 1.0f, Fn("record"), 0.0f, false);
    auto other = SceneObject::Create("Other");
    // Started through the engine's own function, not the helper. KillAll reaches it as well, so it
    // isn't limited to tweens the helper made.
    TweenHandle engineOwn = TweenLocalPosition(other, Vec3(10, 0, 0), 1.0f);
    Frames(2);
    helper->Pause(go);
    Frames(1);
    // After three frames x is about 3. Had Pause held the tween, x would have stayed at 2.
    EXPECT_GT(go->LocalPosition().x, 2.9f);
    helper->KillAll();
    EXPECT_FALSE(mine.IsActive());
    EXPECT_FALSE(engineOwn.IsActive());
    // Long enough for both tweens to have ended by themselves: a killed tween doesn't deliver its
    // callback later either.
    Frames(10);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TweenHelperTest, ACallbackRunsTheScriptFirstSoAnAnimationItStartsSurvivesTheKill) {
    // The callback starts a new tween on the very object whose tween is just ending. The helper
    // here is a Lua global, separate from the fixture's.
    env->RunChunk(R"(
        helper = CTweenHelper()
        function again(go)
            calls[#calls + 1] = "again"
            second = helper:LocalMove(go, Vector3(0, 0, 0), Ease.Linear, 1, nil, 0, false)
        end
    )", "chain");
    helper->LocalMove(go, Vec3(10, 0, 0), kLinear, 0.5f, Fn("again"), 0.0f, false);
    Frames(5);
    EXPECT_EQ(Calls(), std::vector<std::string>{"again"});
    Frames(5);
    // The script's tween starts at 10 and takes 1 s to reach 0, so it is at 5 after five frames.
    // If the ending tween took it down as well, x would still be 10.
    EXPECT_NEAR(go->LocalPosition().x, 5.0f, 1e-3f);  // the second tween runs on
}

TEST_F(TweenHelperTest, AFailingCallbackIsLoggedAndTheTweenStillEnds) {
    env->RunChunk("function broken(go) error('callback broke') end", "broken");
    TweenHandle tw = helper->ScaleXYZ(go, Vec3(2), kLinear, 0.1f, Fn("broken"), 0.0f);
    Frames(1);
    // An assertion rather than an expectation, because the next line indexes the first message.
    ASSERT_EQ(log.Messages(LogLevel::Error).size(), 1u);
    // Lua's error puts the chunk position in front of a string message, so the text is searched
    // for inside the log entry instead of compared whole.
    EXPECT_NE(log.Messages(LogLevel::Error)[0].find("callback broke"), std::string::npos);
    EXPECT_FALSE(tw.IsActive());
}

TEST_F(TweenHelperTest, GraphicsGroupsSlidersAndTheirCallbacks) {
    auto* image = go->AddComponent<Image>();
    auto label = SceneObject::Create("Label");
    auto* text = label->AddComponent<Text>();
    auto group = SceneObject::Create("Group");
    auto* canvasGroup = group->AddComponent<CanvasGroup>();
    auto sliderObject = SceneObject::Create("Slider");
    auto* slider = sliderObject->AddComponent<Slider>();
    // The range has to include 7.5, the value the slider is tweened to further down.
    slider->SetRange(0, 10);

    auto titleObject = SceneObject::Create("Title");
    auto* title = titleObject->AddComponent<CUIText>();
    helper->Fade(go, 0.25f, 0.5f, Fn("record"), 0.0f);
    helper->Fade(titleObject, 0.5f, 0.5f, {}, 0.0f);  // no image: its CUIText
    helper->TweenColor(label, Color{0, 1, 0, 1}, 0.5f, {}, 0.0f);
    // FadeGroup takes the delay before the callback, unlike Fade.
    TweenHandle faded = helper->FadeGroup(group, 0.0f, 0.5f, 0.0f, {});  // no script function: still ends
    helper->DoValue(sliderObject, 7.5f, 0.5f, Fn("record"));
    Frames(5);
    EXPECT_EQ(image->Alpha(), 0.25f);
    EXPECT_EQ(title->Alpha(), 0.5f);
    EXPECT_EQ(text->GetColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(canvasGroup->Alpha(), 0.0f);
    EXPECT_FALSE(faded.IsActive());
    EXPECT_EQ(slider->Value(), 7.5f);  // no snapping
    // Both tweens end in the same frame, and their callbacks arrive in the order the tweens were
    // started. The other three have no script function and add nothing.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel", "Slider"}));

    // Two runs of 0.5 s take the ten frames below. The image starts this loop with the alpha of
    // 0.25 that the fade left, so that is the colour it returns to.
    helper->TweenColorLoop(go, Color{1, 0, 0, 1}, 0.5f, 2, Fn("record"), 1, 0.0f);
    Frames(10);
    EXPECT_EQ(image->GetColor(), (Color{1, 1, 1, 0.25f}));  // ping-pong: back where it began
    // Two runs, but only one more call.
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(TweenHelperTest, TextTypesIntoTheCUITextWithSpacesAndKeepsMarkup) {
    auto* text = go->AddComponent<CUIText>();
    helper->Text(go, "<b>abcd</b>", 1.0f, Fn("record"), true);
    Frames(5);
    // Tags don't count as text: of the four letters three are typed, the fourth is held open by a
    // space, and the closing tag is in place from the start.
    EXPECT_EQ(text->GetText(), "<b>abc </b>");  // the default ease: 3/4 of the way
    Frames(5);
    EXPECT_EQ(text->GetText(), "<b>abcd</b>");
    helper->ChineseText(go, "你好世界", 1.0f, Fn("record"), false);
    Frames(5);
    // Typing advances by whole characters, not bytes. Each of these takes three bytes in UTF-8,
    // and still three of the four are shown with one space for the last.
    EXPECT_EQ(text->GetText(), "你好世 ");
    Frames(5);
    EXPECT_EQ(text->GetText(), "你好世界");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel", "Panel"}));
}

// What each member does on an object without the component it animates.
TEST_F(TweenHelperTest, AMissingComponentGivesNoTweenNoCallbackAndOneWarning) {
    auto empty = SceneObject::Create("Empty");
    const ScriptFunction f = Fn("record");
    struct Case {
        // The complete log line expected, with the member and the object named.
        const char* line;
        std::function<TweenHandle()> start;
    };
    // All cases share the same callback f, so one check of the recorded calls at the end covers
    // every member.
    const std::vector<Case> cases = {
        {"CTweenHelper Move : 'Empty' has no UiRect", [&] { return helper->Move(empty, Vec2(1), 1, 1, f, 0, false); }},
        {"CTweenHelper ScaleXY : 'Empty' has no UiRect", [&] { return helper->ScaleXY(empty, Vec2(1), 1, 1, f, 0); }},
        {"CTweenHelper DOSizeDelta : 'Empty' has no UiRect", [&] { return helper->DOSizeDelta(empty, Vec2(1), 1, 1, f); }},
        {"CTweenHelper Fade : 'Empty' has no Image or CUIText", [&] { return helper->Fade(empty, 0, 1, f, 0); }},
        {"CTweenHelper FadeLoop : 'Empty' has no Image or Text", [&] { return helper->FadeLoop(empty, 0, 1, 2, f, 0, 0); }},
        {"CTweenHelper FadeGroup : 'Empty' has no CanvasGroup", [&] { return helper->FadeGroup(empty, 0, 1, 0, f); }},
        {"CTweenHelper TweenColor : 'Empty' has no Image or Text", [&] { return helper->TweenColor(empty, Color{}, 1, f, 0); }},
        {"CTweenHelper TweenColorLoop : 'Empty' has no Image or Text",
         [&] { return helper->TweenColorLoop(empty, Color{}, 1, 2, f, 0, 0); }},
        {"CTweenHelper Text : 'Empty' has no CUIText", [&] { return helper->Text(empty, "x", 1, f, true); }},
        {"CTweenHelper DoValue : 'Empty' has no Slider", [&] { return helper->DoValue(empty, 1, 1, f); }},
        {"CTweenHelper MoveXYZ : the scene object is missing",
         [&] { return helper->MoveXYZ({}, Vec3(1), 1, 1, f, 0, false); }},
        {"CTweenHelper Rotate : the scene object is missing", [&] { return helper->Rotate({}, Vec3(1), 1, 1, f, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this the messages of earlier cases would still be in the list. Comparing the
        // whole list then also proves that there was exactly one message.
        log.Clear();
        EXPECT_TRUE(c.start().IsNull());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
    }
    log.Clear();
    EXPECT_TRUE(helper->ChineseText(empty, "x", 1, f, true).IsNull());  // silently
    EXPECT_TRUE(log.Empty());
    // Two seconds cover even the longest case, two loops of one second, so a tween started by
    // mistake would have called back by now.
    Frames(20);
    EXPECT_TRUE(Calls().empty());
}

// A script sees "no tween" as nil, for every member that can make none; nil is killed as nothing.
TEST_F(TweenHelperTest, AScriptGetsNilFromEveryMemberThatMadeNoTween) {
    // The local table named calls hides the global one only inside this chunk. record comes from
    // the setup chunk and still writes to the global, so the check of Calls() afterwards remains
    // meaningful. The last lines are the counter-check: MoveXYZ needs no component, so the same
    // bare object does get a tween.
    ASSERT_TRUE(env->RunChunk(R"(
        local empty = SceneObject.Create("Empty")
        local h = CTweenHelper()
        local v2, v3, c = Vector2(1, 1), Vector3(1, 1, 1), Color(1, 1, 1, 1)
        local calls = {
            ChineseText = function() return h:ChineseText(empty, "x", 1, record, true) end,
            Text = function() return h:Text(empty, "x", 1, record, true) end,
            Move = function() return h:Move(empty, v2, 1, 1, record, 0, false) end,
            ScaleXY = function() return h:ScaleXY(empty, v2, 1, 1, record, 0) end,
            DOSizeDelta = function() return h:DOSizeDelta(empty, v2, 1, 1, record) end,
            Fade = function() return h:Fade(empty, 0, 1, record, 0) end,
            FadeLoop = function() return h:FadeLoop(empty, 0, 1, 2, record, 0, 0) end,
            FadeGroup = function() return h:FadeGroup(empty, 0, 1, 0, record) end,
            TweenColor = function() return h:TweenColor(empty, c, 1, record, 0) end,
            TweenColorLoop = function() return h:TweenColorLoop(empty, c, 1, 2, record, 0, 0) end,
            DoValue = function() return h:DoValue(empty, 1, 1, record) end,
            MoveXYZ = function() return h:MoveXYZ(nil, v3, 1, 1, record, 0, false) end,
            LocalMove = function() return h:LocalMove(nil, v3, 1, 1, record, 0, false) end,
            LocalMoveLoop = function() return h:LocalMoveLoop(nil, v3, 1, 1, 2, record, 0, false) end,
            Rotate = function() return h:Rotate(nil, v3, 1, 1, record, 0) end,
            RotateLoop = function() return h:RotateLoop(nil, v3, 1, 1, 2, record, 0) end,
            ScaleXYZ = function() return h:ScaleXYZ(nil, v3, 1, 1, record, 0) end,
            ScaleXYZLoop = function() return h:ScaleXYZLoop(nil, v3, 1, 1, 2, record, 0, 0) end,
        }
        for name, call in pairs(calls) do
            local tw = call()
            assert(tw == nil, name .. " returned " .. tostring(tw))
            h:Kill(tw)
        end
        local made = h:MoveXYZ(empty, v3, 1, 1, nil, 0, false)
        assert(made ~= nil and made:IsActive())
        h:Kill(made)
        assert(not made:IsActive())
    )", "nil"));
    Frames(20);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TweenHelperTest, ScriptsBuildHelpersAndKeepTheirHandles) {
    // tw, looped and scripted are globals on purpose: they outlive this chunk and can be used by
    // the one run later. Killing looped must leave tw running, since each handle stands for its
    // own tween.
    ASSERT_TRUE(env->RunChunk(R"(
        local go = SceneObject.Create("Scripted")
        local h = CTweenHelper()
        tw = h:MoveXYZ(go, Vector3(10, 0, 0), Ease.Linear, 1, record, 0, false)
        looped = h:ScaleXYZLoop(go, Vector3(2, 2, 2), Ease.InQuad, 1, -1, nil, LoopMode.PingPong, 0)
        assert(tw:IsActive() and tw ~= looped)
        h:Kill(looped)
        assert(not looped:IsActive())
        scripted = go
    )", "script"));
    Frames(10);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Scripted"});
    // Runs after the ten frames that complete the move, and checks the handle and the object from
    // the script's side.
    ASSERT_TRUE(env->RunChunk("assert(not tw:IsActive()); assert(scripted.position.x == 10)", "after"));
}

}  // namespace
