#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/CDefaultPool.h"
#include "core/CMgrBase.h"
#include "events/CEventMgr.h"
#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"

using namespace Framework;
using Platform::Engine;
using Platform::ScriptArray;
using Platform::ScriptParams;
using Platform::ScriptValue;

namespace {

class EventMgrTest : public ::testing::Test {
protected:
    CEventMgr& mgr = CEventMgr::Instance();
    std::vector<std::string> calls;

    void SetUp() override { mgr.Init(); }

    // A handler that records its name and then runs `then`.
    EventCallback Rec(std::string name, std::function<void()> then = {}) {
        return [this, name, then](const ScriptParams&) {
            calls.push_back(name);
            if (then) then();
        };
    }
    void Frame() { Engine::Current().Step(0.02f); }
};

TEST_F(EventMgrTest, LivesOnItsNodeUnderTheManagerRoot) {
    EXPECT_EQ(mgr.Object().Name(), "CEventMgr");
    EXPECT_EQ(mgr.Object().Parent(), CMgrBase::m_Root);
    EXPECT_EQ(&CEventMgr::Instance(), &mgr);
}

TEST_F(EventMgrTest, IdsStartAtOneAndAreNeverReusedEvenAfterClear) {
    EXPECT_EQ(mgr.RegisterEvent(1, Rec("a")), 1);
    EXPECT_EQ(mgr.RegisterEvent(2, Rec("b")), 2);
    mgr.RemoveByUniqueId(2);
    mgr.Clear();
    EXPECT_EQ(mgr.RegisterEvent(1, Rec("c")), 3);
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

TEST_F(EventMgrTest, HandlersRunInRegistrationOrderWithBroadcastOrOwnParameters) {
    std::vector<ScriptParams> seen;
    auto keep = [&](const ScriptParams& p) { seen.push_back(p); };
    mgr.RegisterEvent(7, keep, ScriptArray{ScriptValue("own-a"), ScriptValue(1)});
    mgr.RegisterEvent(7, keep);                 // no registration parameters
    mgr.RegisterEvent(7, keep, ScriptArray{});  // an empty array is not "absent"

    mgr.BroadcastEvent(7, false, ScriptArray{ScriptValue(2.5), ScriptValue(true)});
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& p : seen) EXPECT_EQ(p, (ScriptArray{ScriptValue(2.5), ScriptValue(true)}));

    seen.clear();
    mgr.BroadcastEvent(7);  // absent: each handler's own parameters
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (ScriptArray{ScriptValue("own-a"), ScriptValue(1)}));
    EXPECT_FALSE(seen[1].has_value());
    ASSERT_TRUE(seen[2].has_value());
    EXPECT_TRUE(seen[2]->empty());

    seen.clear();
    mgr.BroadcastEvent(7, false, ScriptArray{});  // empty is passed as it is
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& p : seen) {
        ASSERT_TRUE(p.has_value());
        EXPECT_TRUE(p->empty());
    }
}

TEST_F(EventMgrTest, RemovalsAndBroadcastsOfUnknownKeysDoNothing) {
    mgr.RemoveByUniqueId(99);
    mgr.RemoveByEventKey(99);
    mgr.BroadcastEvent(99, true);
    const int a = mgr.RegisterEvent(1, Rec("a"));
    mgr.RegisterEvent(1, Rec("b"));
    mgr.RemoveByUniqueId(a);
    mgr.RemoveByEventKey(1);  // the stale id of a is skipped
    mgr.BroadcastEvent(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(mgr.HandlerCount(), 0u);
    EXPECT_FALSE(mgr.IsLocked());
}

TEST_F(EventMgrTest, IsRemoveCallsEachOnceThenLeavesNothingUnderTheKey) {
    mgr.RegisterEvent(1, Rec("a"));
    mgr.RegisterEvent(1, Rec("b"));
    mgr.RegisterEvent(2, Rec("other"));
    mgr.BroadcastEvent(1, true);
    mgr.BroadcastEvent(1, true);
    mgr.BroadcastEvent(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "other"}));
    EXPECT_EQ(mgr.HandlerCount(), 1u);
}

TEST_F(EventMgrTest, RegistrationDuringABroadcastWaitsForTheNextFrame) {
    int inner = 0;
    mgr.RegisterEvent(1, Rec("outer", [&] { inner = mgr.RegisterEvent(1, Rec("inner")); }));
    mgr.BroadcastEvent(1);
    EXPECT_EQ(inner, 2);  // the id is valid at once
    EXPECT_TRUE(mgr.IsDirty());
    EXPECT_FALSE(mgr.IsRegistered(inner));

    calls.clear();
    mgr.RemoveByUniqueId(inner);  // not registered yet: no effect on the held-back one
    EXPECT_EQ(mgr.PendingCount(), 1u);

    // Until the frame step has applied it, it is not called.
    mgr.RemoveByEventKey(1);
    mgr.BroadcastEvent(1);
    EXPECT_TRUE(calls.empty());
    Frame();
    EXPECT_TRUE(mgr.IsRegistered(inner));
    EXPECT_FALSE(mgr.IsDirty());
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"inner"}));
}

TEST_F(EventMgrTest, HeldBackRegistrationsSurviveClearAndIsRemove) {
    mgr.RegisterEvent(1, Rec("a", [&] {
        mgr.RegisterEvent(1, Rec("late"));
        mgr.Clear();
    }));
    mgr.RegisterEvent(1, Rec("b"));
    mgr.BroadcastEvent(1, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));  // Clear stops the broadcast
    Frame();
    calls.clear();
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

TEST_F(EventMgrTest, AFailingHandlerEndsTheBroadcastAndReachesTheCaller) {
    mgr.RegisterEvent(1, Rec("a", [] { throw std::runtime_error("boom"); }));
    mgr.RegisterEvent(1, Rec("b"));
    EXPECT_THROW(mgr.BroadcastEvent(1, true), std::runtime_error);
    EXPECT_FALSE(mgr.IsLocked());
    EXPECT_EQ(mgr.HandlerCount(), 2u);  // isRemove not applied
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
}

// Every walk over a key stays valid whatever a handler does. Each row: what handler "h2" of
// key 1 (handlers h1..h4, ids 1..4) does, and who is called.
struct WalkCase {
    const char* name;
    std::function<void(CEventMgr&)> action;
    std::vector<std::string> calls;
    size_t handlersAfter;
};

class EventMgrWalkTest : public EventMgrTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(EventMgrWalkTest, NoHandlerIsSkippedRepeatedOrLeftDangling) {
    const WalkCase& c = GetParam();
    mgr.RegisterEvent(2, Rec("k2"));  // id 1
    for (int i = 1; i <= 4; ++i) {
        std::string name = "h" + std::to_string(i);
        mgr.RegisterEvent(1, i == 2 ? Rec(name, [&] { c.action(mgr); }) : Rec(name));  // ids 2..5
    }
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(mgr.IsLocked());
    Frame();
    EXPECT_EQ(mgr.HandlerCount(), c.handlersAfter);
}

const std::vector<std::string> kAll = {"h1", "h2", "h3", "h4"};

INSTANTIATE_TEST_SUITE_P(
    Reentrancy, EventMgrWalkTest,
    ::testing::Values(
        WalkCase{"RemoveSelf", [](CEventMgr& m) { m.RemoveByUniqueId(3); }, kAll, 4},
        WalkCase{"RemoveNext", [](CEventMgr& m) { m.RemoveByUniqueId(4); }, {"h1", "h2", "h4"}, 4},
        WalkCase{"RemoveEarlier", [](CEventMgr& m) { m.RemoveByUniqueId(2); }, kAll, 4},
        WalkCase{"RemoveWalkedKey", [](CEventMgr& m) { m.RemoveByEventKey(1); }, {"h1", "h2"}, 1},
        WalkCase{"Clear", [](CEventMgr& m) { m.Clear(); }, {"h1", "h2"}, 0},
        WalkCase{"RegisterSameKey", [](CEventMgr& m) { m.RegisterEvent(1, [](auto&) {}); }, kAll, 6},
        WalkCase{"BroadcastOtherKey", [](CEventMgr& m) { m.BroadcastEvent(2); }, {"h1", "h2", "k2", "h3", "h4"}, 5},
        WalkCase{"BroadcastOtherKeyRemoving", [](CEventMgr& m) { m.BroadcastEvent(2, true); },
                 {"h1", "h2", "k2", "h3", "h4"}, 4},
        // The nested broadcast clears the lock, so this registration goes straight into the
        // walked key; the running walk leaves it out, the next broadcast calls it.
        WalkCase{"NestedBroadcastThenRegisterSameKey",
                 [](CEventMgr& m) {
                     m.BroadcastEvent(2);
                     m.RegisterEvent(1, [](auto&) {});
                 },
                 {"h1", "h2", "k2", "h3", "h4"}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventMgrTest, NestedBroadcastOfTheWalkedKeyWithRemoveEndsTheOuterWalk) {
    bool nested = false;
    mgr.RegisterEvent(1, Rec("a"));
    mgr.RegisterEvent(1, Rec("b", [&] {
        if (nested) return;
        nested = true;
        mgr.BroadcastEvent(1, true);
    }));
    mgr.RegisterEvent(1, Rec("c"));
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b", "c"}));
    EXPECT_EQ(mgr.HandlerCount(), 0u);
    EXPECT_FALSE(mgr.IsLocked());
}

TEST_F(EventMgrTest, NestedRegistrationAfterTheLockClearedSurvivesTheOuterIsRemove) {
    mgr.RegisterEvent(2, Rec("k2"));
    int late = 0;
    mgr.RegisterEvent(1, Rec("a", [&] {
        mgr.BroadcastEvent(2);
        late = mgr.RegisterEvent(1, Rec("late"));
    }));
    mgr.RegisterEvent(1, Rec("b"));
    mgr.BroadcastEvent(1, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "k2", "b"}));
    EXPECT_TRUE(mgr.IsRegistered(late));
    calls.clear();
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

TEST_F(EventMgrTest, AHandlerThatRemovesItselfKeepsItsRecordUntilItReturns) {
    // Removing itself would hand its record back to the pool, and the next registration would
    // get that same record, overwriting the running handler and its parameters.
    std::string seenAfter;
    int self = 0;
    self = mgr.RegisterEvent(1, [&](const ScriptParams& p) {
        std::string before = p->at(0).AsString() ? *p->at(0).AsString() : "";
        mgr.RemoveByUniqueId(self);
        mgr.RegisterEvent(3, [](const ScriptParams&) {}, ScriptArray{ScriptValue("intruder")});
        calls.push_back(before);
        seenAfter = *p->at(0).AsString();  // still the broadcast's own parameters
    }, ScriptArray{ScriptValue("mine")});
    auto& pool = CDefaultPool<CEventHandler>::Instance();
    const int cachedBefore = pool.count();
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"mine"}));
    EXPECT_EQ(seenAfter, "mine");
    EXPECT_EQ(pool.count(), cachedBefore + 1);  // given back once the handler returned
    Frame();
    EXPECT_EQ(mgr.HandlerCount(), 1u);
}

TEST_F(EventMgrTest, RecordsGoBackToThePoolUpToItsLimit) {
    auto& pool = CDefaultPool<CEventHandler>::Instance();
    for (int i = 0; i < 8; ++i) mgr.RegisterEvent(1, Rec("x"), ScriptArray{ScriptValue(i)});
    mgr.RemoveByEventKey(1);
    EXPECT_EQ(pool.count(), 5);
    auto record = CEventHandler::Allocate(Rec("y"), std::nullopt);
    EXPECT_FALSE(record->m_Params.has_value());  // a recycled record comes back cleared
    EXPECT_EQ(pool.count(), 4);
}

}  // namespace

namespace {

// A handler registered and removed by id every frame must not leave its id behind under the
// key: the list stays as long as the live registrations, and the walk order is unchanged.
TEST_F(EventMgrTest, RegisterAndRemoveChurnKeepsTheKeysListBounded) {
    int stays = 0;
    mgr.RegisterEvent(7, [&](const ScriptParams&) { ++stays; });
    for (int frame = 0; frame < 100000; ++frame) {
        int id = mgr.RegisterEvent(7, [](const ScriptParams&) {});
        mgr.BroadcastEvent(7);
        mgr.RemoveByUniqueId(id);
    }
    EXPECT_EQ(stays, 100000);
    EXPECT_EQ(mgr.ListedCount(7), 1u);
    EXPECT_EQ(mgr.HandlerCount(), 1u);
}

TEST_F(EventMgrTest, IdsRemovedDuringNestedBroadcastsAreUnlistedOnlyAfterTheOutermostWalk) {
    int b = 0, d = 0;
    mgr.RegisterEvent(2, Rec("k2", [&] {
        mgr.RemoveByUniqueId(d);   // not called by the outer walk any more
        mgr.BroadcastEvent(1);     // nested walk of the outer key
        EXPECT_EQ(mgr.ListedCount(1), 4u);
    }));
    mgr.RegisterEvent(1, Rec("a"));
    b = mgr.RegisterEvent(1, Rec("b", [&] {
        if (calls.size() < 3) mgr.BroadcastEvent(2);
    }));
    mgr.RegisterEvent(1, Rec("c", [&] { mgr.RemoveByUniqueId(b); }));
    d = mgr.RegisterEvent(1, Rec("d"));
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "k2", "a", "b", "c", "c"}));
    EXPECT_EQ(mgr.ListedCount(1), 2u);
    calls.clear();
    mgr.BroadcastEvent(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
