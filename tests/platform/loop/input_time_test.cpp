/*
 * Steps the engine by set amounts and checks input, time scaling, task waits and scripted input
 * after each frame. Button changes made between frames show up as edges in the next Step. An
 * installed InputTimeline feeds the same Input, playing the events of each frame as it comes; the
 * tests of its limits only parse and step nothing. Tasks started on a component are resumed by the
 * same frames and end with their object.
 */
#include <gtest/gtest.h>

#include "platform/loop/Input.h"
#include "platform/loop/InputTimeline.h"
#include "platform/loop/Task.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

class InputTimeTest : public ::testing::Test {};

TEST_F(InputTimeTest, ButtonEdgesLastOneFrameAndStateIsReadable) {
    auto& input = Input::Current();
    auto& e = Engine::Current();
    input.SetMousePosition(120, 340);
    input.SetMouseButton(0, true);
    e.Step(0.016f);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetMouseButton(0));
    EXPECT_FALSE(input.GetMouseButtonDown(1));
    // With no new change the edge is gone after one more frame, while the held state stays.
    e.Step(0.016f);
    EXPECT_FALSE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetMouseButton(0));
    input.SetMouseButton(0, false);
    e.Step(0.016f);
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_FLOAT_EQ(input.MouseX(), 120);
    EXPECT_FLOAT_EQ(input.MouseY(), 340);
    EXPECT_FALSE(input.GetMouseButton(7));  // out of range reads as up

    // Touches and the screen size read back at once, with no frame between.
    input.SetTouches({{3, 10, 20, TouchPhase::Began}, {5, 30, 40, TouchPhase::Moved}});
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.Touches()[1].fingerId, 5);
    EXPECT_EQ(input.Touches()[1].phase, TouchPhase::Moved);
    input.SetScreenSize(720, 1280);
    EXPECT_EQ(input.ScreenWidth(), 720);
    EXPECT_EQ(input.ScreenHeight(), 1280);
}

TEST_F(InputTimeTest, TimeScaleSlowsFixedStepsAndGameWaitsButNotRealtimeWaits) {
    auto& e = Engine::Current();
    int fixed = 0;
    e.AddPhaseHook(FramePhase::FixedStep, [&] {
        ++fixed;
        // Inside a fixed step DeltaTime is the step's own 0.02, though the frame's scaled delta is
        // only 0.01.
        EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.02f);
    });
    e.SetTimeScale(0.5f);
    e.StepFrames(8, 0.02f);  // 0.08 s of game time
    EXPECT_EQ(fixed, 4);
    EXPECT_NEAR(Time::GameTime(), 0.08, 1e-6);
    EXPECT_NEAR(Time::UnscaledTime(), 0.16, 1e-6);

    struct Host : Component {};
    auto* host = SceneObject::Create("h")->AddComponent<Host>();
    int game = 0, real = 0;
    // The counter is a parameter, not a capture: a coroutine keeps its parameters in its frame,
    // but captures live in the lambda object, which is gone before the task resumes.
    host->StartTask([](int& n) -> Task {
        co_await WaitGameSeconds{0.1f};
        ++n;
    }(game));
    host->StartTask([](int& n) -> Task {
        co_await WaitRealSeconds{0.1f};
        ++n;
    }(real));
    e.StepFrames(6, 0.02f);  // 0.12 s real, 0.06 s game
    EXPECT_EQ(real, 1);
    EXPECT_EQ(game, 0);
    e.StepFrames(5, 0.02f);  // 0.11 s of game time
    EXPECT_EQ(game, 1);
}

TEST_F(InputTimeTest, TimelinePressesOnItsFrameAndReportsWhatIsLeft) {
    // The lines are out of order, with a comment, a blank line and a trailing remark; the events
    // still play by frame: screen, press, release.
    auto timeline = InputTimeline::Parse("# a tap\n3 up 50 60\n\n2 down 50 60   # press\n1 screen 720 1280\n");
    timeline.Install();
    auto& input = Input::Current();
    auto& e = Engine::Current();
    e.Step(0.016f);
    EXPECT_EQ(input.ScreenWidth(), 720);
    EXPECT_EQ(timeline.Remaining(), 2u);
    e.Step(0.016f);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_FLOAT_EQ(input.MouseX(), 50);
    e.Step(0.016f);
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    EXPECT_EQ(timeline.Next(), nullptr);
    // The feed plays from this local timeline, as Remaining() shows, so it is detached before the
    // timeline goes out of scope.
    input.SetFeed(nullptr);

    // In order: a frame that is no number, an unknown verb, a missing coordinate, frame 0 (frames
    // count from 1) and a surplus value.
    for (const char* bad : {"x down 1 2", "4 press 1 2", "4 down 1", "0 down 1 2", "4 down 1 2 3"})
        EXPECT_THROW(InputTimeline::Parse(bad), InputTimelineError) << bad;
}

// A drag becomes one event a frame and a click's release follows a frame later: their lengths and
// last frames are bounded, so no line fills memory or wraps a frame number (a fuzzer's finding:
// "drag 560 0 20 2 60440993" took seconds and gigabytes to parse; a screen side beyond the int
// range was an undefined conversion).
TEST_F(InputTimeTest, TimelineFramesAndDragLengthsAreBounded) {
    // The frame limit holds for the last event, not just the line's own number: a click at
    // 1000000000 would release at 1000000001, and a drag of 2 from 999999999 would end there too.
    for (const char* bad : {"400 drag 560 0 20 2 60440993", "1 drag 0 0 1 1 36001", "1000000001 down 1 1",
                            "2147483647 click Button", "1000000000 click Button", "999999999 drag 0 0 1 1 2",
                            "1 screen 7777777777777777 10", "1 screen -1 10", "1 screen 720 nan"})
        EXPECT_THROW(InputTimeline::Parse(bad), InputTimelineError) << bad;
    // A drag of n frames gives n + 1 events, from its first frame through first + n, so the
    // longest allowed one gives 36001.
    EXPECT_EQ(InputTimeline::Parse("1 drag 0 0 1 1 36000").Events().size(), 36001u);
    EXPECT_EQ(InputTimeline::Parse("999999999 drag 0 0 1 1 1").Events().back().frame, InputTimeline::kMaxFrame);
    EXPECT_EQ(InputTimeline::Parse("999999999 click Button").Events().back().frame, InputTimeline::kMaxFrame);
    EXPECT_EQ(InputTimeline::Parse("1000000000 down 1 1").Events().size(), 1u);
    EXPECT_EQ(InputTimeline::Parse("1 screen 65536 0").Events().size(), 1u);
}

// 300 lines of the longest drag expand to ten million events (close to a gigabyte): the line
// that passes a million is refused by number, before the rest is read.
TEST_F(InputTimeTest, TheExpandedEventsOfATimelineAreCapped) {
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "1 drag 0 0 1 1 36000\n";
    try {
        InputTimeline::Parse(lines);
        FAIL() << "a timeline of ten million events parsed";
    } catch (const InputTimelineError& e) {
        EXPECT_STREQ(e.what(), "input timeline line 28 \"1 drag 0 0 1 1 36000\": the timeline passes 1000000 events "
                               "(a drag is one a frame)");
    }
    lines.resize(27 * std::string("1 drag 0 0 1 1 36000\n").size());
    EXPECT_EQ(InputTimeline::Parse(lines + "2 down 1 1\n").Events().size(), 27u * 36001u + 1u);
}

// An operation that finishes only when the test sets done, so the task stays waiting for as long
// as needed.
struct ManualOp : BackgroundOperation {
    bool done = false;
    bool IsDone() const override { return done; }
};

TEST_F(InputTimeTest, DestroyingTheObjectStopsItsTasksAtTheEndOfTheFrame) {
    struct Host : Component {};
    auto obj = SceneObject::Create("h");
    auto* host = obj->AddComponent<Host>();
    auto op = std::make_shared<ManualOp>();
    bool resumed = false;
    auto id = host->StartTask([](std::shared_ptr<ManualOp> o, bool& r) -> Task {
        co_await o;
        r = true;
    }(op, resumed));
    auto& e = Engine::Current();
    // Destroy is called in the middle of the frame, in Update; the object and its task are checked
    // once that frame has ended.
    auto hook = e.AddPhaseHook(FramePhase::Update, [&] { SceneObject::Destroy(obj); });
    e.Step(0.016f);
    // The hook refers to the local obj and would run again in the frames stepped below.
    e.RemovePhaseHook(hook);
    EXPECT_FALSE(obj);
    EXPECT_FALSE(TaskScheduler::Current().IsRunning(id));
    op->done = true;
    e.StepFrames(2, 0.016f);
    EXPECT_FALSE(resumed);
    // Only the local pointer is left: stopping the task also freed its coroutine frame, and with
    // it the copy of the operation it was waiting on.
    EXPECT_EQ(op.use_count(), 1);
}

}  // namespace
