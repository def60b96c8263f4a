/*
 * Pins down how sequence, spawn, repeat and forever-repeat containers count calls, pass resets
 * down, refuse children and recycle. The tests drive small trees by hand through OnExecute,
 * because the number of the call that first reports the end is what an enclosing container waits
 * for. A non-empty sequence or spawn spends one more call after its last child has ended, while a
 * repeat reports the end on the call that ends its last repetition. Containers come from pools
 * through Allocate and go back through Dispose, so some tests also look at the pools and the
 * records' fields.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ActionTestFixture.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CRepeatForeverContainer.h"
#include "actions/CSequenceContainer.h"
#include "actions/CSpawnContainer.h"
#include "platform/loop/Log.h"

using namespace Framework;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

class ContainerTest : public ActionTest::Fixture {};

// The call on which the action first reports finished (-1: not within the limit).
int FinishingCall(IAction& action, int limit = 20) {
    // The time step is zero, so timers stand still and the result depends on the number of calls
    // alone. Counting starts at 1.
    for (int call = 1; call <= limit; ++call)
        if (action.OnExecute(0.0f)) return call;
    return -1;
}

// Finishes on its first call, so the higher counts in the table below come from how the containers
// spend their calls.
IActionPtr Delay0() { return CDelayAction::Allocate(0.0f); }

TEST_F(ContainerTest, FinishingCallsOfSmallTrees) {
    struct Case {
        const char* name;
        std::function<IActionPtr()> build;
        // The expected result of FinishingCall, with -1 for a tree that must still be running
        // after 20 calls.
        int call;
    };
    // A sequence moves on by one child per call: two zero delays take calls 1 and 2, and call 3
    // finds nothing left. A spawn runs both in call 1 and reports in call 2. An empty child costs
    // as much as a zero delay. In the last case the inner repeat takes 2 calls and its sequence 1
    // more to report, so two rounds make 2 * (2 + 1) = 6.
    const Case cases[] = {
        {"empty sequence", [] { return CSequenceContainer::Allocate(); }, 1},
        {"empty spawn", [] { return CSpawnContainer::Allocate(); }, 1},
        {"sequence of two zero delays", [] { return CSequenceContainer::Allocate()->Append(Delay0())->Append(Delay0()); }, 3},
        {"spawn of two zero delays", [] { return CSpawnContainer::Allocate()->Append(Delay0())->Append(Delay0()); }, 2},
        {"repeat 3 of a zero delay", [] { return CRepeatContainer::Allocate(Delay0(), 3); }, 3},
        {"repeat 0", [] { return CRepeatContainer::Allocate(Delay0(), 0); }, 1},
        {"repeat -2", [] { return CRepeatContainer::Allocate(Delay0(), -2); }, 1},
        {"sequence of an empty child and a delay", [] { return CSequenceContainer::Allocate()->Append(nullptr)->Append(Delay0()); }, 3},
        {"spawn of an empty child", [] { return CSpawnContainer::Allocate()->Append(nullptr); }, 2},
        {"repeat 2 of an empty child", [] { return CRepeatContainer::Allocate(nullptr, 2); }, 2},
        {"forever", [] { return CRepeatForeverContainer::Allocate(Delay0()); }, -1},
        {"forever of an empty child", [] { return CRepeatForeverContainer::Allocate(nullptr); }, -1},
        {"repeat 2 of a sequence holding a repeat 2",
         [] { return CRepeatContainer::Allocate(CSequenceContainer::Allocate()->Append(CRepeatContainer::Allocate(Delay0(), 2)), 2); },
         6},
    };
    for (const Case& c : cases) {
        IActionPtr action = c.build();
        // Allocate returns null when it refuses a child, so a refusal has to stop the test before
        // the dereference below.
        ASSERT_TRUE(action) << c.name;
        EXPECT_EQ(FinishingCall(*action), c.call) << c.name;
        // The forever cases have no finished state to hold on to, so they skip this check.
        if (c.call > 0) {
            EXPECT_TRUE(action->OnExecute(0.0f)) << c.name << " stays finished";
        }
        action->Dispose();
    }
}

TEST_F(ContainerTest, ARepeatOfZeroNeverRunsItsChild) {
    int calls = 0;
    auto repeat = CRepeatContainer::Allocate(CEventAction::Allocate([&] { ++calls; }), 0);
    EXPECT_TRUE(repeat->OnExecute(0.1f));
    EXPECT_EQ(calls, 0);
}

TEST_F(ContainerTest, AForeverRepeatResetsItsChildOnEveryFinish) {
    LogCapture log;
    auto delay = CDelayAction::Allocate(0.25f);
    auto forever = CRepeatForeverContainer::Allocate(delay);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(forever->OnExecute(0.1f));
    // The timer goes 0.1, 0.2, 0.3 against a delay of 0.25, so the third call ends the delay and
    // the container resets it at once.
    EXPECT_EQ(delay->m_Timer, 0.0f);  // 0.3 reached the delay and was reset
    forever->Reset();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CRepeatForeverContainer Error : dont allow call 'Reset'"));
    EXPECT_FALSE(forever->OnExecute(0.1f));
    EXPECT_NEAR(delay->m_Timer, 0.1f, 1e-6f);  // the refused reset changed nothing
}

TEST_F(ContainerTest, RefusedChildrenAreLoggedAndLeaveEverythingUnchanged) {
    LogCapture log;
    auto forever = CRepeatForeverContainer::Allocate(Delay0());
    auto repeat = CRepeatContainer::Allocate(Delay0(), 2);

    auto sequence = CSequenceContainer::Allocate();
    // Append returns the container even when it refuses the child, so a chain of calls goes on.
    EXPECT_EQ(sequence->Append(forever), sequence);
    EXPECT_TRUE(sequence->m_Actions.empty());
    auto spawn = CSpawnContainer::Allocate();
    EXPECT_EQ(spawn->Append(forever), spawn);
    EXPECT_TRUE(spawn->m_Actions.empty());
    // The state list runs parallel to the child list, so a refusal must leave both without an
    // entry.
    EXPECT_TRUE(spawn->m_ActionState.empty());

    // Taken after the valid allocations above, so any difference further down comes from the
    // refused calls.
    const int repeatsCached = ActionTest::Cached<CRepeatContainer>();
    const int foreversCached = ActionTest::Cached<CRepeatForeverContainer>();
    EXPECT_EQ(CRepeatContainer::Allocate(forever, 2), nullptr);
    // A repeat refuses another repeat as its direct child. Putting a sequence between them is
    // accepted, as the last case of the table shows.
    EXPECT_EQ(CRepeatContainer::Allocate(repeat, 2), nullptr);
    EXPECT_EQ(CRepeatForeverContainer::Allocate(forever), nullptr);
    EXPECT_EQ(CRepeatForeverContainer::Allocate(repeat), nullptr);
    EXPECT_EQ(ActionTest::Cached<CRepeatContainer>(), repeatsCached);
    EXPECT_EQ(ActionTest::Cached<CRepeatForeverContainer>(), foreversCached);

    // The whole list is compared, so the order, the class labels and the uneven spacing around the
    // colons are all part of what is expected.
    EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{
        "CSequenceContainer Error : dont allow append CRepeatForeverContainer",
        "CSpawnNodeContainer Error :dont allow append CRepeatForeverContainer",
        "CRepeatContainer Error :dont allow allocate CRepeatForeverContainer",
        "CRepeatContainer Error :dont allow allocate CRepeatContainer",
        "CRepeatForeverContainer Error :dont allow allocate CRepeatForeverContainer",
        "CRepeatForeverContainer Error :dont allow allocate CRepeatContainer",
    }));
    // The refused children were not disposed.
    EXPECT_FALSE(forever->isRecycle);
    EXPECT_FALSE(repeat->isRecycle);
}

TEST_F(ContainerTest, ARepeatInsideASequenceThatIsResetPlaysAllItsRepetitionsAgain) {
    int calls = 0;
    auto sequence = CSequenceContainer::Allocate()->Append(CRepeatContainer::Allocate(CEventAction::Allocate([&] { ++calls; }), 3));
    // Three repetitions at one call apiece, plus the call in which the sequence reports its end.
    EXPECT_EQ(FinishingCall(*sequence), 4);
    EXPECT_EQ(calls, 3);
    sequence->Reset();
    // The reset has to reach the repeat's own count too. If that stayed at three, the second round
    // would end early and the event would not be called three more times.
    EXPECT_EQ(FinishingCall(*sequence), 4);
    EXPECT_EQ(calls, 6);
}

TEST_F(ContainerTest, ASpawnRunsItsChildrenSideBySideAndResetRestartsThem) {
    auto shortDelay = CDelayAction::Allocate(0.1f);
    auto longDelay = CDelayAction::Allocate(0.3f);
    auto spawn = CSpawnContainer::Allocate()->Append(shortDelay)->Append(longDelay);
    EXPECT_FALSE(spawn->OnExecute(0.1f));
    // One entry per child in the order of appending: 0 for a finished child, 1 for one still to
    // run.
    EXPECT_EQ(spawn->m_ActionState, (std::vector<int>{0, 1}));
    EXPECT_FALSE(spawn->OnExecute(0.1f));
    EXPECT_NEAR(shortDelay->m_Timer, 0.1f, 1e-6f);  // a finished child is not run again
    spawn->Reset();
    EXPECT_EQ(spawn->m_ActionState, (std::vector<int>{1, 1}));
    EXPECT_EQ(longDelay->m_Timer, 0.0f);
}

TEST_F(ContainerTest, RecycledContainersComeBackEmpty) {
    auto sequence = CSequenceContainer::Allocate()->Append(Delay0());
    // The zero delay finishes here, so the sequence has moved past its first child before it is
    // recycled, and the index check below means something.
    sequence->OnExecute(0);
    sequence->Dispose();
    auto again = CSequenceContainer::Allocate();
    // The pool hands back the record just returned. If it were a different one, the checks below
    // would say nothing about recycling.
    ASSERT_EQ(again, sequence);
    EXPECT_TRUE(again->m_Actions.empty());
    EXPECT_EQ(again->m_Index, 0);
    auto spawn = CSpawnContainer::Allocate()->Append(Delay0());
    spawn->Dispose();
    EXPECT_TRUE(CSpawnContainer::Allocate()->m_ActionState.empty());
    auto forever = CRepeatForeverContainer::Allocate(Delay0());
    forever->Dispose();
    EXPECT_EQ(forever->m_Action, nullptr);
}

}  // namespace
