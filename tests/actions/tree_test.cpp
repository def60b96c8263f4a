/*
 * Checks whole trees of containers and leaf actions instead of single nodes. One test runs a tree
 * through the manager next to an endless repeat and compares the number of frames with a count
 * worked out from the nodes. The other two dispose a tree through its root: one compares the pool
 * counts before and after, the other looks at the order in which nodes go back. Disposing the root
 * is enough to return the whole tree, so a test must not dispose the inner nodes as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionTestFixture.h"
#include "actions/CAlphaAction.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CMoveAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CRepeatForeverContainer.h"
#include "actions/CRotateAction.h"
#include "actions/CScaleAction.h"
#include "actions/CSequenceContainer.h"
#include "actions/CSpawnContainer.h"
#include "platform/loop/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

using namespace Framework;
using Platform::Vec3;

namespace {

class ActionTreeTest : public ActionTest::Fixture {};

// Gives one cached count per type, in the order of the type list, so an index means the same pool
// in each result.
template <class... T>
std::vector<int> CachedCounts() {
    return {ActionTest::Cached<T>()...};
}
// The order here must match the columns of the expected counts in the pool test, which are
// compared by index.
#define ALL_ACTIONS CSequenceContainer, CSpawnContainer, CRepeatContainer, CRepeatForeverContainer, CDelayAction, \
                    CEventAction, CMoveAction, CScaleAction, CAlphaAction, CRotateAction

// sequence [ move, spawn [ scale, fade, rotate ], repeat 2 [ sequence [ delay, event ] ], event ]
IActionContainerPtr BuildTree(const Platform::Handle<Platform::SceneObject>& target, std::vector<std::string>& log) {
    // The callbacks keep a reference to the caller's log, so the log has to outlive the tree.
    auto inner = CSequenceContainer::Allocate()
                     ->Append(CDelayAction::Allocate(0.2f))
                     ->Append(CEventAction::Allocate([&log] { log.push_back("tick"); }));
    return CSequenceContainer::Allocate()
        ->Append(CMoveAction::Allocate(target, Vec3(10, 0, 0), 0.3f))
        ->Append(CSpawnContainer::Allocate()
                     ->Append(CScaleAction::Allocate(target, Vec3(2.0f), 0.2f))
                     ->Append(CAlphaAction::Allocate(target, 0.0f, 0.4f))
                     ->Append(CRotateAction::Allocate(target, Vec3(0, 0, 90), 0.1f)))
        ->Append(CRepeatContainer::Allocate(inner, 2))
        ->Append(CEventAction::Allocate([&log] { log.push_back("done"); }));
}

TEST_F(ActionTreeTest, ATreeOfEveryContainerAndLeafRunsToItsEndThroughTheManager) {
    Platform::LogCapture logCapture;
    auto* image = target->AddComponent<Platform::Image>();
    auto* text = target->AddComponent<Platform::Text>();
    std::vector<std::string> log;
    Mgr().RunAction(BuildTree(target, log));
    auto forever = CRepeatForeverContainer::Allocate(CEventAction::Allocate([&log] { log.push_back("forever"); }));
    Mgr().RunAction(forever);

    int frames = 0;
    // The endless repeat keeps the count at 1, so that is where the loop stops. The limit of 100
    // frames ends the test if the tree gets stuck.
    while (Mgr().RunningCount() > 1 && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Mgr().RunningCount(), 1u);  // only the forever-repeat is left
    std::vector<std::string> ticks;
    for (auto& entry : log)
        if (entry != "forever") ticks.push_back(entry);
    EXPECT_EQ(ticks, (std::vector<std::string>{"tick", "tick", "done"}));
    EXPECT_EQ(target->LocalPosition(), Vec3(10, 0, 0));
    EXPECT_EQ(target->LocalScale(), Vec3(2.0f));
    EXPECT_NEAR(target->Angles().z, 90.0f, 1e-3f);
    EXPECT_EQ(image->Alpha(), 0.0f);
    EXPECT_EQ(text->Alpha(), 0.0f);
    // move of 0.3 s (3 frames, then the call that reports it), spawn until its 0.4 s fade is
    // reported (4 + 1) and the spawn's own report (1), two runs of [0.2 s delay (2), event (1),
    // the inner sequence's report (1)], the last event (1), the outer sequence's report (1)
    EXPECT_EQ(frames, 4 + 6 + 2 * 4 + 1 + 1);
    // Taking off the two ticks and the done leaves the entries of the endless repeat: at least 19
    // for the 20 frames.
    EXPECT_GE(static_cast<int>(log.size()) - 3, frames - 1);  // the forever-repeat ran every frame

    // A stop outside a pass does not dispose, so the test gives the action back itself.
    Mgr().StopAction(forever);
    forever->Dispose();
    EXPECT_EQ(Mgr().RunningCount(), 0u);
    EXPECT_TRUE(logCapture.Messages(Platform::LogLevel::Error).empty());
}

TEST_F(ActionTreeTest, DisposingATreeReturnsEveryNodeToItsPool) {
    std::vector<std::string> log;
    // The differences equal the number of nodes only if the pools have no records to hand out at
    // the start. A record taken from a pool and returned to it would add nothing: with 5 cached
    // sequences, two go out and two come back, a difference of 0.
    const std::vector<int> before = CachedCounts<ALL_ACTIONS>();
    IActionContainerPtr tree = BuildTree(target, log);
    tree->OnExecute(0.1f);  // a running move is stopped by the dispose
    tree->Dispose();
    const std::vector<int> after = CachedCounts<ALL_ACTIONS>();
    //                                seq spawn rep fvr delay event move scale alpha rotate
    const std::vector<int> added = {2, 1, 1, 0, 1, 2, 1, 1, 1, 1};
    for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(after[i] - before[i], added[i]) << "pool " << i;
    // Ten frames are 1 s, enough for the 0.3 s move to arrive if the dispose had left its tween
    // running.
    Frames(10);
    EXPECT_LT(target->LocalPosition().x, 10.0f);
}

// A child's recycling sees its containers still handed out: children go back first.
TEST_F(ActionTreeTest, ChildrenGoBackToTheirPoolsBeforeTheirContainer) {
    // Its destructor does the checking. An event action's callback holds the witness, so it dies
    // when the recycled event lets go of that callback, and at that moment it notes whether the
    // containers around the event are still handed out.
    struct Witness {
        std::vector<std::string>* order = nullptr;
        std::string name;
        // Plain pointers, which own nothing. The test's own variables keep these containers alive
        // until after the root is disposed.
        std::vector<IAction*> containers;
        ~Witness() {
            if (!order) return;
            bool containersOut = true;
            for (IAction* c : containers) containersOut = containersOut && !dynamic_cast<IPoolable*>(c)->isRecycle;
            order->push_back(name + (containersOut ? " before its containers" : " after a container"));
        }
    };
    std::vector<std::string> order;
    auto inner = CSequenceContainer::Allocate();
    auto repeat = CRepeatContainer::Allocate(inner, 2);
    auto spawn = CSpawnContainer::Allocate();
    auto root = CSequenceContainer::Allocate()->Append(repeat)->Append(spawn);
    auto witness = [&](std::string name, std::vector<IAction*> containers) {
        auto w = std::make_shared<Witness>();
        w->order = &order;
        w->name = std::move(name);
        w->containers = std::move(containers);
        // Once this returns, the callback is what keeps the witness alive. Another pointer kept
        // elsewhere would delay the destructor and spoil the order it records.
        return CEventAction::Allocate([w] {});
    };
    inner->Append(witness("deep event", {inner.get(), repeat.get(), root.get()}));
    spawn->Append(witness("spawn event", {spawn.get(), root.get()}));
    root->Dispose();
    // The entries also show that the root disposes its children in the order they were appended:
    // the repeat's branch first, then the spawn's.
    EXPECT_EQ(order, (std::vector<std::string>{"deep event before its containers", "spawn event before its containers"}));
    EXPECT_TRUE(root->isRecycle);
    EXPECT_TRUE(inner->isRecycle);
}

}  // namespace
