/*
 * Drives CActionMgr directly: a test starts pooled containers whose step is a lambda, calls Update
 * by hand, then reads the outcome from the shared g_Steps list, the recycled counters, the pool's
 * count and the captured log. SetUp clears the list and calls Init, so a test starts with nothing
 * running. A pass steps the newest run first, so the order of the RunAction calls decides which
 * container has already been stepped when another one's lambda calls back into the manager.
 * Several tests depend on exactly that order to run, stop or reuse an action in the middle of a
 * pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/CActionMgr.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"

using namespace Framework;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

std::vector<std::string> g_Steps;

// A container whose step is a test's function; it finishes when the function says so.
struct TestContainer final : CPooledAction<TestContainer, IActionContainer> {
    std::string name;
    // An empty function means the container does not finish by itself: OnExecute then returns
    // false.
    std::function<bool(float)> step;
    int recycled = 0;  // survives OnRecycle, so tests can count disposals

    // The record may have been used before. Name and step are overwritten here but recycled is
    // not, so a reused record arrives with its old count.
    static std::shared_ptr<TestContainer> Make(std::string name, std::function<bool(float)> step = {}) {
        auto c = AllocateRecord();
        c->name = std::move(name);
        c->step = std::move(step);
        return c;
    }
    bool OnExecute(float t) override {
        // The name is recorded before the step runs, so a step that throws still leaves its entry.
        g_Steps.push_back(name);
        return step ? step(t) : false;
    }
    void Reset() override {}
    void OnRecycle() override {
        ++recycled;
        // Lets go of whatever the lambda captured, so a record waiting in the pool keeps no test
        // objects alive.
        step = nullptr;
    }
};

using Pool = CDefaultPool<TestContainer>;

class ActionMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Steps.clear();
        // Init drops runs left over from an earlier test and makes the manager usable again after
        // a test that reset the engine.
        Mgr().Init();
    }
    static CActionMgr& Mgr() { return CActionMgr::Instance(); }
};

TEST_F(ActionMgrTest, EmptyManagerDoesNothing) {
    LogCapture log;
    Mgr().Update(0.016f);
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(Mgr().RunningCount(), 0u);
}

TEST_F(ActionMgrTest, EveryOperationBeforeInitLogsAndChangesNothing) {
    Platform::Engine::Reset();
    LogCapture log;
    auto c = TestContainer::Make("a");
    Mgr().RunAction(c);
    Mgr().StopAction(c);
    Mgr().Update(0.016f);
    // One error for each of the three calls. The total in the next check shows that nothing else
    // was logged.
    EXPECT_EQ(log.Count(LogLevel::Error, "CActionMgr Error : not init"), 3u);
    EXPECT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(Mgr().RunningCount(), 0u);
    EXPECT_TRUE(g_Steps.empty());
}

TEST_F(ActionMgrTest, NewestRunsFirstWithTheDeltaAndFinishedOnesAreDisposedAtOnce) {
    float seen = 0;
    auto old = TestContainer::Make("old");
    auto quick = TestContainer::Make("quick", [&](float t) {
        seen = t;
        return true;
    });
    Mgr().RunAction(old);
    Mgr().RunAction(quick);
    Mgr().Update(0.25f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"quick", "old"}));
    EXPECT_FLOAT_EQ(seen, 0.25f);
    // Disposal happens inside the same Update that saw the step return true, so the record is in
    // the pool by the time Update returns.
    EXPECT_TRUE(quick->isRecycle);
    EXPECT_EQ(quick->recycled, 1);
    EXPECT_EQ(Pool::Instance().count(), 1);
    EXPECT_FALSE(Mgr().IsRunning(quick));
    EXPECT_TRUE(Mgr().IsRunning(old));
}

TEST_F(ActionMgrTest, ActionStartedDuringAPassFirstRunsInTheNextFrame) {
    auto late = TestContainer::Make("late");
    auto starter = TestContainer::Make("starter", [&](float) {
        // Without the IsRunning check the starter would add another run of late in every pass. In
        // the second frame late is the newest run, so it steps ahead of its starter.
        if (!Mgr().IsRunning(late)) Mgr().RunAction(late);
        return false;
    });
    Mgr().RunAction(starter);
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"starter"}));
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"starter", "late", "starter"}));
}

TEST_F(ActionMgrTest, ActionStoppedDuringAPassStillStepsThenIsRemovedAndDisposed) {
    auto victim = TestContainer::Make("victim");
    auto stopper = TestContainer::Make("stopper", [&](float) {
        // The victim is older than the stopper, so the stop reaches it before its step in this
        // pass. It is still stepped once, and removed and disposed by the time Update returns.
        Mgr().StopAction(victim);
        return false;
    });
    Mgr().RunAction(victim);
    Mgr().RunAction(stopper);
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"stopper", "victim"}));
    EXPECT_FALSE(Mgr().IsRunning(victim));
    EXPECT_EQ(victim->recycled, 1);
    EXPECT_TRUE(victim->isRecycle);
}

TEST_F(ActionMgrTest, StopOutsideAPassRemovesWithoutDisposingAndStoppingAgainLogs) {
    LogCapture log;
    auto c = TestContainer::Make("c");
    Mgr().RunAction(c);
    Mgr().StopAction(c);
    EXPECT_EQ(Mgr().RunningCount(), 0u);
    // Outside a pass the stop only takes the run off the list. The caller still holds a live
    // record and has to dispose it to give it back.
    EXPECT_EQ(c->recycled, 0);
    EXPECT_FALSE(c->isRecycle);
    Mgr().StopAction(c);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{"CActionMgr Error : the action is not included in list"}));
}

TEST_F(ActionMgrTest, StoppingAFinishedActionLogsNotIncluded) {
    LogCapture log;
    auto done = TestContainer::Make("done", [](float) { return true; });
    Mgr().RunAction(done);
    Mgr().Update(0.016f);
    // Update has already removed and disposed the finished action, so this stop finds no run and
    // must not recycle the record a second time.
    Mgr().StopAction(done);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CActionMgr Error : the action is not included in list"));
    EXPECT_EQ(done->recycled, 1);
}

TEST_F(ActionMgrTest, StoppedTwiceOrStoppedThenFinishedInOnePassIsDisposedOnce) {
    // Walk order: stopper (newest), then finisher, then twice.
    LogCapture log;
    auto twice = TestContainer::Make("twice");
    auto finisher = TestContainer::Make("finisher", [](float) { return true; });
    auto stopper = TestContainer::Make("stopper", [&](float) {
        Mgr().StopAction(twice);
        // During a pass the run is still listed after the first stop, so the second one logs
        // nothing, unlike a repeated stop outside a pass.
        Mgr().StopAction(twice);
        Mgr().StopAction(finisher);
        return false;
    });
    Mgr().RunAction(twice);
    Mgr().RunAction(finisher);
    Mgr().RunAction(stopper);
    Mgr().Update(0.016f);
    EXPECT_EQ(twice->recycled, 1);
    EXPECT_EQ(finisher->recycled, 1);
    // The records of twice and finisher. The stopper is the one run left.
    EXPECT_EQ(Pool::Instance().count(), 2);
    EXPECT_EQ(Mgr().RunningCount(), 1u);
    EXPECT_TRUE(log.Empty());  // a second Dispose would be a repeat recycle
}

TEST_F(ActionMgrTest, ARecordReusedByANewOwnerInTheSamePassKeepsRunning) {
    // stopper stops reused; reused finishes (back to the pool); owner then takes the same record
    // from the pool and starts it. The stop must not reach the new run.
    std::shared_ptr<TestContainer> again;
    auto owner = TestContainer::Make("owner", [&](float) {
        if (!again) {
            again = TestContainer::Make("again");
            Mgr().RunAction(again);
        }
        return false;
    });
    auto reused = TestContainer::Make("reused", [](float) { return true; });
    auto stopper = TestContainer::Make("stopper", [&](float) {
        if (Mgr().IsRunning(reused)) Mgr().StopAction(reused);
        return false;
    });
    // The walk goes stopper, reused, owner. The owner has to come last, because the record must be
    // back in the pool before the owner's Make asks for one.
    Mgr().RunAction(owner);
    Mgr().RunAction(reused);
    Mgr().RunAction(stopper);
    Mgr().Update(0.016f);
    ASSERT_EQ(again, reused);  // the pool handed the finished record straight back out
    EXPECT_TRUE(Mgr().IsRunning(again));
    EXPECT_FALSE(again->isRecycle);
    // The count comes from the end of the first run. A stop that reached the new run would have
    // made it 2.
    EXPECT_EQ(again->recycled, 1);
    g_Steps.clear();
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"again", "stopper", "owner"}));
}

TEST_F(ActionMgrTest, ARunTwiceStepsTwiceAndEachStopTakesOneRun) {
    auto twice = TestContainer::Make("twice");
    auto other = TestContainer::Make("other");
    Mgr().RunAction(twice);
    Mgr().RunAction(other);
    Mgr().RunAction(twice);
    Mgr().StopAction(other);  // leaves a gap between the two runs
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"twice", "twice"}));
    // One stop takes away one of the two runs, so the action still counts as running until the
    // second stop.
    Mgr().StopAction(twice);
    EXPECT_TRUE(Mgr().IsRunning(twice));
    Mgr().StopAction(twice);
    EXPECT_FALSE(Mgr().IsRunning(twice));
    EXPECT_EQ(Mgr().RunningCount(), 0u);
}

TEST_F(ActionMgrTest, StopsAndRunsWithoutPassesKeepTheOrderOfTheRest) {
    std::vector<std::shared_ptr<TestContainer>> all;
    for (int i = 0; i < 10; ++i) {
        all.push_back(TestContainer::Make(std::to_string(i)));
        Mgr().RunAction(all.back());
    }
    for (int i = 0; i < 10; i += 3) Mgr().StopAction(all[static_cast<size_t>(i)]);  // 0 3 6 9
    Mgr().StopAction(all[1]);
    // After the stops 2 4 5 7 8 are left in start order. Starting 0 again puts it at the newest
    // end, so the walk gives 0 8 7 5 4 2.
    Mgr().RunAction(all[0]);
    EXPECT_EQ(Mgr().RunningCount(), 6u);
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"0", "8", "7", "5", "4", "2"}));
    Mgr().StopAction(all[5]);
    EXPECT_FALSE(Mgr().IsRunning(all[5]));
    EXPECT_TRUE(Mgr().IsRunning(all[4]));
}

TEST_F(ActionMgrTest, RunningNothingLogsAndAddsNothing) {
    LogCapture log;
    Mgr().RunAction(nullptr);
    Mgr().Update(0.016f);
    EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"CActionMgr Error : the action is null"}));
    EXPECT_EQ(Mgr().RunningCount(), 0u);
}

TEST_F(ActionMgrTest, AThrowingActionIsLoggedAndThePassGoesOn) {
    LogCapture log;
    auto after = TestContainer::Make("after");
    // The return type has to be written out: a body that only throws would be deduced as void and
    // would not convert to a function returning bool.
    auto bad = TestContainer::Make("bad", [](float) -> bool { throw std::runtime_error("step failed"); });
    Mgr().RunAction(after);
    Mgr().RunAction(bad);
    Mgr().Update(0.016f);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"bad", "after"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "step failed"));
    // The exception must not leave the manager locked after the pass.
    EXPECT_FALSE(Mgr().IsLocked());
}

TEST_F(ActionMgrTest, UpdateWithoutArgumentsUsesTheEngineDelta) {
    float seen = 0;
    Mgr().RunAction(TestContainer::Make("c", [&](float t) {
        seen = t;
        return false;
    }));
    Platform::Engine::Current().Step(0.05f);  // sets the frame delta; nothing steps the manager
    Mgr().Update();
    EXPECT_FLOAT_EQ(seen, 0.05f);
}

}  // namespace
