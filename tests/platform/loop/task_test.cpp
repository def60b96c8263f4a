/*
 * Starts coroutine tasks on a component and steps the engine by hand to see at which point of a
 * frame they resume, and what ends them. A task runs up to its first wait when it is started;
 * after that it moves on only as frames are stepped. The tests record progress in locals or
 * component fields, and check through the scheduler's running count that ended tasks are gone.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/loop/Log.h"
#include "platform/loop/Task.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

struct Host : Component {};

struct ManualOp : BackgroundOperation {
    bool done = false;
    bool IsDone() const override { return done; }
};

class TaskTest : public ::testing::Test {
protected:
    Host* MakeHost() { return SceneObject::Create("host")->AddComponent<Host>(); }
};

// The coroutine keeps a reference to log, not a copy, so the vector has to outlive the task.
Task Steps(std::vector<std::string>& log) {
    log.push_back("start");
    co_await NextFrame{};
    log.push_back("frame");
    co_await WaitGameSeconds{0.1f};
    log.push_back("seconds");
    co_await EndOfFrame{};
    log.push_back("end");
}

TEST_F(TaskTest, WaitsResumeAtTheirPoints) {
    std::vector<std::string> log;
    auto* host = MakeHost();
    host->StartTask(Steps(log));
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    auto& e = Engine::Current();
    e.Step(0.05f);
    EXPECT_EQ(log.back(), "frame");
    // The wait began in the first step, at 0.05 s. This step reaches 0.10 s, only 0.05 s into a
    // wait of 0.1 s.
    e.Step(0.05f);
    EXPECT_EQ(log.back(), "frame");
    e.Step(0.05f);  // 0.1 s after the wait began
    EXPECT_EQ(log.back(), "end");  // seconds resumed in Tasks, end-of-frame in the same frame
    EXPECT_EQ(TaskScheduler::Current().RunningCount(), 0u);
}

Task Nested(int& value) {
    co_await NextFrame{};
    value += 1;
}

Task Outer(int& value) {
    co_await Nested(value);
    co_await Nested(value);
    value *= 10;
}

TEST_F(TaskTest, NestedTasksRunInsideTheirCaller) {
    int value = 0;
    MakeHost()->StartTask(Outer(value));
    // Two nested waits take two frames: value goes 0, 1, 2 and then 2 * 10 = 20. A caller that did
    // not wait for its nested tasks would multiply too early.
    Engine::Current().StepFrames(3, 0.01f);
    EXPECT_EQ(value, 20);
}

Task WaitOp(std::shared_ptr<ManualOp> op, bool& resumed) {
    co_await op;
    resumed = true;
}

TEST_F(TaskTest, DeactivatingTheObjectStopsTheTaskAndLateCompletionNeverResumesIt) {
    auto op = std::make_shared<ManualOp>();
    bool resumed = false;
    auto* host = MakeHost();
    host->StartTask(WaitOp(op, resumed));
    host->Object().SetSwitchedOn(false);
    // Completed only after the stop, so a wait that was still registered would resume in the next
    // frames and set the flag.
    op->done = true;
    Engine::Current().StepFrames(2, 0.01f);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(op.use_count(), 1);  // the frame was destroyed with its wait
}

Task Throws() {
    co_await NextFrame{};
    throw std::runtime_error("task failed");
}

TEST_F(TaskTest, ExceptionEndsTheTaskWithAnErrorLine) {
    LogCapture log;
    MakeHost()->StartTask(Throws());
    Engine::Current().Step(0.01f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "task failed"));
    EXPECT_EQ(TaskScheduler::Current().RunningCount(), 0u);
}

struct SelfStopper : Component {
    int after = 0;
    Task Run() {
        co_await NextFrame{};
        Object().SetSwitchedOn(false);  // stops this very task
        // Still runs, because a coroutine cannot be destroyed while it is executing; the stop
        // takes effect at the co_await below, which leaves after at 1.
        ++after;
        co_await NextFrame{};
        ++after;
    }
};

TEST_F(TaskTest, ATaskThatStopsItselfEndsAtItsNextWait) {
    auto* c = SceneObject::Create("s")->AddComponent<SelfStopper>();
    c->StartTask(c->Run());
    Engine::Current().StepFrames(3, 0.01f);
    EXPECT_EQ(c->after, 1);
    EXPECT_EQ(TaskScheduler::Current().RunningCount(), 0u);
}

}  // namespace
