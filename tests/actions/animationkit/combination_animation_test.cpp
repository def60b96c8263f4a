// The combination animation: trees built from configurations, the end report to the page
// script, ownership at teardown, page data and clones.
#include <gtest/gtest.h>

#include "ActionTestFixture.h"
#include "actions/CAlphaAction.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CMoveAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CScaleAction.h"
#include "actions/animationkit/CCombinationAnimation.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneData.h"

using namespace Framework;
using namespace Framework::AnimationKit;
using Platform::LogLevel;
using Platform::Vec3;

namespace {

// Builds one configuration item. The defaults give a 0.1 s animation with no delay, no repeats and
// no children.
CAnimationItem Item(EAnimType type, float time = 0.1f, float delay = 0.0f, int repeat = 0,
                    std::vector<CAnimationItem> children = {}) {
    CAnimationItem item;
    item.itemType = type;
    item.time = time;
    item.delayTime = delay;
    item.repeatNum = repeat;
    // One fixed end point serves both moves and scales, which is why a finished scale leaves the
    // object at scale (10, 0, 0).
    item.targetPoint = Vec3(10.0f, 0.0f, 0.0f);
    item.cAnimationItems = std::move(children);
    return item;
}

CAnimation Config(std::vector<CAnimationItem> items, EListType list = EListType::Sequence) {
    return CAnimation{list, std::move(items)};
}

// Gives null when the action is of another type, so checking the result for truth is a check of
// the node's type.
template <class T>
std::shared_ptr<T> As(const IActionPtr& a) {
    return std::dynamic_pointer_cast<T>(a);
}

// Adds a script environment to the action fixture. Its page table has enterCall and exitCall,
// which append to the global list calls, so a test can read which ends were reported, how often
// and in what order.
class CombinationAnimationTest : public ActionTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        env = Platform::LuaEnvironment::Create();
        ASSERT_TRUE(env->RunChunk("calls = {}\n"
                                  "page = { this = {} }\n"
                                  "function page.this:enterCall() calls[#calls + 1] = 'enter' end\n"
                                  "function page.this:exitCall() calls[#calls + 1] = 'exit' end", "page"));
    }
    void TearDown() override { env->Dispose(); }
    // isAuto is set before any frame runs, because an auto page has started its enter animation by
    // the end of the first frame.
    CCombinationAnimation* Anim(bool isAuto = false) {
        auto* a = target->AddComponent<CCombinationAnimation>();
        a->isAuto = isAuto;
        return a;
    }
    Platform::ScriptTable Page() { return Platform::ScriptTable::Global(*env, "page"); }
    // Joins the reported calls, each followed by a semicolon: an enter and then an exit read
    // "enter;exit;". No reports give an empty string.
    std::string Calls() {
        std::string out;
        for (auto& v : Platform::ScriptTable::Globals(*env).Get<Platform::ScriptArray>("calls").value_or(Platform::ScriptArray{}))
            out += *v.AsString() + ";";
        return out;
    }
    Platform::LuaEnvironmentPtr env;
    Platform::LogCapture log;
};

TEST_F(CombinationAnimationTest, SequenceWithDelayPlaysDelayThenMoveThenScale) {
    auto* a = Anim();
    // The delay of the first item becomes an action of its own, so two items make delay, move,
    // scale and the end marker: four children.
    a->enterConfig = Config({Item(EAnimType::Move, 0.2f, 0.5f), Item(EAnimType::Scale, 0.2f)});
    a->ExecuteAnimation(true);
    auto& kids = a->m_Sequence->m_Actions;
    ASSERT_EQ(kids.size(), 4u);  // the last one marks the end
    ASSERT_TRUE(As<CDelayAction>(kids[0]));
    EXPECT_FLOAT_EQ(As<CDelayAction>(kids[0])->m_DelayTime, 0.5f);
    EXPECT_TRUE(As<CMoveAction>(kids[1]));
    EXPECT_TRUE(As<CScaleAction>(kids[2]));
    EXPECT_TRUE(As<CEventAction>(kids[3]));
    Frames(5);  // still in the delay
    EXPECT_EQ(target->LocalPosition(), Vec3(0.0f));
    // Twenty frames of 0.1 s are 2 s, well beyond the 0.5 + 0.2 + 0.2 s of the tree and the extra
    // calls that report each end.
    Frames(20);
    EXPECT_EQ(target->LocalPosition(), Vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(target->LocalScale(), Vec3(10.0f, 0.0f, 0.0f));
}

TEST_F(CombinationAnimationTest, RepeatItemRepeatsEachChildByItsOwnCount) {
    auto* a = Anim();
    // The repeat item's own time of 9 and count of 7 show up nowhere in the tree. Each child gets
    // its own repeat container directly in the root sequence, so two children and the end marker
    // make three.
    a->enterConfig = Config({Item(EAnimType::Repeat, 9.0f, 0.0f, 7,
                                  {Item(EAnimType::Move, 0.1f, 0.0f, 3), Item(EAnimType::Scale, 0.1f, 0.0f, 2)})});
    a->ExecuteAnimation(true);
    auto& kids = a->m_Sequence->m_Actions;
    ASSERT_EQ(kids.size(), 3u);
    auto move = As<CRepeatContainer>(kids[0]);
    auto scale = As<CRepeatContainer>(kids[1]);
    ASSERT_TRUE(move && scale);
    EXPECT_EQ(move->m_RepeatMaxCount, 3);
    EXPECT_TRUE(As<CMoveAction>(move->m_Action));
    EXPECT_EQ(scale->m_RepeatMaxCount, 2);
    EXPECT_TRUE(As<CScaleAction>(scale->m_Action));
}

TEST_F(CombinationAnimationTest, SpawnStartsChildrenTogetherWithoutDelays) {
    auto* a = Anim();
    // The move asks for a delay of 1 s, but inside a spawn it adds no delay action: the spawn
    // holds just the move and the fade.
    a->enterConfig = Config({Item(EAnimType::Spawn, 0, 0, 0, {Item(EAnimType::Move, 0.1f, 1.0f), Item(EAnimType::Alpha)})});
    a->ExecuteAnimation(true);
    auto spawn = As<CSpawnContainer>(a->m_Sequence->m_Actions[0]);
    ASSERT_TRUE(spawn);
    ASSERT_EQ(spawn->m_Actions.size(), 2u);
    EXPECT_TRUE(As<CMoveAction>(spawn->m_Actions[0]));
    EXPECT_TRUE(As<CAlphaAction>(spawn->m_Actions[1]));
}

TEST_F(CombinationAnimationTest, ForeverPlaysOnlyTheFirstItemThatYieldsAnAction) {
    auto* a = Anim();
    // The None item yields no action and is passed over, the sequence item is the first that
    // yields one, and the last move is not used.
    a->enterConfig = Config({Item(EAnimType::None), Item(EAnimType::Sequence, 0, 0, 0, {Item(EAnimType::Move), Item(EAnimType::Scale)}),
                             Item(EAnimType::Move)},
                            static_cast<EListType>(5));  // any list type but 0 loops
    a->ExecuteAnimation(true);
    // A looping tree has no end to report, so the flag stays off and the page script hears nothing
    // even after 50 frames.
    EXPECT_FALSE(a->m_IsRunAction);
    ASSERT_TRUE(a->m_RepeatForever);
    auto seq = As<CSequenceContainer>(a->m_RepeatForever->m_Action);
    ASSERT_TRUE(seq);
    ASSERT_EQ(seq->m_Actions.size(), 2u);
    EXPECT_TRUE(As<CMoveAction>(seq->m_Actions[0]));
    EXPECT_TRUE(Mgr().IsRunning(a->m_RepeatForever));
    Frames(50);
    EXPECT_TRUE(Mgr().IsRunning(a->m_RepeatForever));
    EXPECT_EQ(Calls(), "");
}

TEST_F(CombinationAnimationTest, AutoPageReportsEnterOnceWhenTreeEndedAndTableSet) {
    auto* a = Anim(true);
    a->enterConfig = Config({Item(EAnimType::Move, 0.2f)});
    Frames(1);  // started before the first frame
    EXPECT_TRUE(a->m_IsRunAction);
    Frames(10);  // ended, but no table yet
    EXPECT_EQ(Calls(), "");
    // The end was reached without a table to report to, so the report is held back until the table
    // is set. The three further frames show that it is sent once.
    a->SetLuaTable(Page());
    Frames(3);
    EXPECT_EQ(Calls(), "enter;");
}

TEST_F(CombinationAnimationTest, AbsentAndEmptyConfigurations) {
    auto* a = Anim();
    a->SetLuaTable(Page());
    a->ExecuteAnimation(true);
    a->ExecuteAnimation(false);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "CCombinationAnimation : scene object (Target) enterConfig is null"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "CCombinationAnimation : scene object (Target) exitConfig is null"));
    // An absent configuration is logged and builds no tree at all.
    EXPECT_FALSE(a->m_Sequence);
    // An empty configuration differs from an absent one: it has nothing to animate but still
    // reports its end.
    a->exitConfig = Config({});
    a->ExecuteAnimation(false);
    Frames(3);
    EXPECT_EQ(Calls(), "exit;");
}

TEST_F(CombinationAnimationTest, ExitDuringEnterRunsBothAndReportsOnlyExit) {
    auto* a = Anim();
    a->SetLuaTable(Page());
    a->enterConfig = Config({Item(EAnimType::Move, 1.0f)});
    a->exitConfig = Config({Item(EAnimType::Scale, 0.3f)});
    a->ExecuteAnimation(true);
    Frames(2);
    // The exit starts 0.2 s into the 1 s enter animation and does not stop it. The exit's 0.3 s
    // are over first, and when the enter tree ends later it reports nothing.
    a->ExecuteAnimation(false);
    Frames(20);
    EXPECT_EQ(Calls(), "exit;");
    EXPECT_EQ(target->LocalPosition(), Vec3(10.0f, 0.0f, 0.0f));  // the enter tree ran to its end
}

TEST_F(CombinationAnimationTest, EndIsReportedEvenWhenThePoolRefusesTheRoot) {
    auto& pool = CDefaultPool<CSequenceContainer>::Instance();
    std::vector<std::shared_ptr<CSequenceContainer>> fill;
    // The records are all held at once, so that disposing them later brings the pool up to its
    // limit.
    for (int i = 0; i < CActionMgr::MAX_SIZE; ++i) fill.push_back(CSequenceContainer::Allocate());
    auto* a = Anim();
    a->SetLuaTable(Page());
    a->enterConfig = Config({Item(EAnimType::Move, 0.1f)});
    // The root has to be allocated before the pool is filled. Allocating it afterwards would take
    // a record out and leave room for its return.
    a->ExecuteAnimation(true);
    for (auto& s : fill) s->Dispose();  // the pool is full before the root comes back
    ASSERT_EQ(pool.count(), CActionMgr::MAX_SIZE);
    Frames(10);
    // A refused record is not marked as recycled, so the report of the end must not depend on that
    // flag.
    EXPECT_FALSE(a->m_Sequence->isRecycle);  // refused
    EXPECT_EQ(Calls(), "enter;");
}

TEST_F(CombinationAnimationTest, TeardownStopsOnlyTreesItStillOwns) {
    auto* a = Anim();
    a->enterConfig = Config({Item(EAnimType::Move, 5.0f)});
    a->exitConfig = Config({Item(EAnimType::Move)}, EListType::RepeatForever);
    a->ExecuteAnimation(true);
    a->ExecuteAnimation(false);
    auto forever = a->m_RepeatForever;
    a->ExecuteAnimation(false);  // replaces the forever tree: the first is no longer ours
    Frames(1);
    // The enter sequence, the first forever tree and the second one. Teardown stops the two the
    // component still holds, the sequence and the second forever tree, and leaves the first
    // running.
    EXPECT_EQ(Mgr().RunningCount(), 3u);
    Platform::SceneObject::Destroy(target);
    Frames(1);
    EXPECT_EQ(Mgr().RunningCount(), 1u);
    EXPECT_TRUE(Mgr().IsRunning(forever));
}

TEST_F(CombinationAnimationTest, TeardownLeavesAFinishedSequenceReusedByAnotherOwner) {
    auto* a = Anim();
    a->enterConfig = Config({Item(EAnimType::Move, 0.1f)});
    a->ExecuteAnimation(true);
    Frames(10);  // finished and back in its pool
    auto mine = a->m_Sequence;
    ASSERT_TRUE(mine->isRecycle);
    auto other = CSequenceContainer::Allocate();  // the pool hands the same record to someone else
    // The component still points at this record, and its recycle flag is off again. Neither the
    // pointer nor the flag can tell teardown that the run now belongs to someone else.
    ASSERT_EQ(other, mine);
    // The long delay keeps the new owner's run going, so it can disappear from the list only if
    // teardown stops it.
    other->Append(CDelayAction::Allocate(100.0f));
    Mgr().RunAction(other);
    Platform::SceneObject::Destroy(target);
    Frames(1);
    EXPECT_TRUE(Mgr().IsRunning(other));
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}

TEST_F(CombinationAnimationTest, PageDataReadsDefaultsAndReferencesSurviveCloning) {
    // The first item leaves out its type and enterConfig leaves out its list type, so both must
    // come out as their defaults. The reference names the id of a child that appears later in the
    // same data.
    auto data = Platform::SceneData::Parse(R"({"objects": [{"name": "Page", "id": "page", "active": false,
        "components": [{"type": "CCombinationAnimation", "isAuto": false,
            "enterConfig": {"cAnimationItems": [{"target": {"ref": "title"}, "targetPoint": [1, 2, 3], "time": 0.5},
                                                {"itemType": 7, "targetAlpha": 0.5}]},
            "exitConfig": null}],
        "children": [{"name": "Title", "id": "title"}]}]})");
    auto objects = data.Build();
    auto page = objects[0];
    auto* a = page->FindComponent<CCombinationAnimation>();
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isAuto);
    EXPECT_FALSE(a->exitConfig);
    ASSERT_TRUE(a->enterConfig);
    EXPECT_EQ(a->enterConfig->listType, EListType::Sequence);
    const auto& items = a->enterConfig->cAnimationItems;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].itemType, EAnimType::Move);  // the default kind
    EXPECT_EQ(items[0].target, page->FindChild("Title"));
    EXPECT_EQ(items[0].targetPoint, Vec3(1, 2, 3));
    EXPECT_EQ(items[1].itemType, EAnimType::Alpha);

    auto clone = Platform::SceneObject::Clone(page);
    auto* copy = clone->FindComponent<CCombinationAnimation>();
    ASSERT_TRUE(copy && copy->enterConfig);
    // The clone's item must point at the clone's own Title child. Still pointing at the original
    // would make the copy animate the wrong object.
    EXPECT_EQ(copy->enterConfig->cAnimationItems[0].target, clone->FindChild("Title"));
    EXPECT_FALSE(copy->m_Sequence);
}

TEST_F(CombinationAnimationTest, ScriptsReachTheComponentOnItsObject) {
    auto* a = Anim();
    a->exitConfig = Config({Item(EAnimType::Scale, 0.1f)});
    Platform::ScriptTable::Globals(*env).Set("obj", target);
    // The assert inside the script makes the whole chunk fail, and the check on the result then
    // prints the script's error.
    auto r = env->RunChunk("local anim = obj:FindComponent('CCombinationAnimation')\n"
                           "anim:SetLuaTable(page)\n"
                           "anim:ExecuteAnimation(false)\n"
                           "assert(anim.isAuto == false)", "script");
    ASSERT_TRUE(r) << r.Describe();
    // The animation is started within the script's call, before any frame has run.
    EXPECT_TRUE(a->m_IsRunAction);
    Frames(5);
    EXPECT_EQ(Calls(), "exit;");
}

}  // namespace
