#include <gtest/gtest.h>

#include <vector>

#include "core/CSceneObjectPoolMgr.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/Scene.h"

using namespace Framework;
using Platform::Handle;
using Platform::LogCapture;
using Platform::LogLevel;
using Platform::SceneObject;

namespace {

class SceneObjectPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        templ = SceneObject::Create("sound");
        auto child = SceneObject::Create("source");
        child->SetParent(templ);
    }

    CSceneObjectPoolMgr& Mgr() { return CSceneObjectPoolMgr::Instance(); }
    Handle<SceneObject> PoolNode(const char* name) { return SceneObject::Find(std::string("Pools/") + name); }
    std::vector<Handle<SceneObject>> Clones(int n) {
        std::vector<Handle<SceneObject>> out;
        for (int i = 0; i < n; ++i) out.push_back(SceneObject::Clone(templ));
        return out;
    }

    Handle<SceneObject> templ;
};

TEST_F(SceneObjectPoolTest, PrefilledCloneComesBackInactiveAndDetachedThenNewClones) {
    auto pool = Mgr().CreateSceneObjectPool(templ, "soundObject", 10, 1);
    auto node = PoolNode("soundObject");
    ASSERT_TRUE(node);
    ASSERT_EQ(node->ChildCount(), 1u);
    EXPECT_FALSE(node->Child(0)->SwitchedOn());
    EXPECT_TRUE(SceneObject::Find("Pools")->IsKeptAcrossSceneLoads());

    auto first = Mgr().Allocate("soundObject");
    EXPECT_FALSE(first->SwitchedOn());
    EXPECT_FALSE(first->Parent());
    EXPECT_TRUE(first->FindChild("source"));
    EXPECT_EQ(pool->count(), 0);
    auto second = Mgr().Allocate("soundObject");
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->SwitchedOn());  // a fresh clone has the template's state
}

TEST_F(SceneObjectPoolTest, FullPoolDestroysTheReturnedObject) {
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 2, 0);
    auto objs = Clones(3);
    EXPECT_TRUE(Mgr().Recycle("p", objs[0]));
    EXPECT_TRUE(Mgr().Recycle("p", objs[1]));
    EXPECT_FALSE(Mgr().Recycle("p", objs[2]));
    EXPECT_FALSE(objs[2]);  // outside a frame destroy is immediate
    EXPECT_FALSE(objs[0]->SwitchedOn());
    EXPECT_EQ(objs[0]->Parent(), PoolNode("p"));
}

TEST_F(SceneObjectPoolTest, ReturningTwiceOrNothingLogsAndCachesOnce) {
    LogCapture log;
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 5, 0);
    auto obj = Clones(1)[0];
    EXPECT_TRUE(pool->Recycle(obj));
    // A repeated return is refused without destroying the object, since it is still the one in the
    // cache.
    EXPECT_FALSE(pool->Recycle(obj));
    EXPECT_FALSE(pool->Recycle(nullptr));
    EXPECT_EQ(log.Count(LogLevel::Error, "recycle obj is null or repeat recycle"), 2u);
    EXPECT_EQ(pool->count(), 1);
    EXPECT_TRUE(obj);
}

TEST_F(SceneObjectPoolTest, LoweringTheLimitDestroysTheNewestCached) {
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 10, 0);
    auto objs = Clones(7);
    for (auto& o : objs) pool->Recycle(o);
    pool->SetMaxCount(3);
    EXPECT_EQ(pool->count(), 3);
    EXPECT_EQ(pool->maxCount(), 3);
    // Seven were cached in order and the newest go first, so indices 6 down to 3 are destroyed and
    // 0 to 2 survive.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<bool>(objs[i]), i < 3) << i;
    // A survivor still counts as cached (its id stayed); the newest survivor comes out first.
    LogCapture log;
    EXPECT_FALSE(pool->Recycle(objs[2]));
    EXPECT_EQ(pool->Allocate(), objs[2]);
}

TEST_F(SceneObjectPoolTest, PrefillTakesTheSmallerCountAndUnlimitedPoolsNeverTrim) {
    auto capped = Mgr().CreateSceneObjectPool(templ, "capped", 2, 5);
    EXPECT_EQ(capped->count(), 2);
    // A limit of 0 or less prefills nothing, caches without limit, and setting it never pops.
    for (int limit : {0, -3}) {
        // Gives each limit its own pool, "open0" and "open-3". With a shared name the second round
        // would get the first pool back.
        std::string name = "open" + std::to_string(limit);
        auto open = Mgr().CreateSceneObjectPool(templ, name, limit, 4);
        EXPECT_EQ(open->count(), 0);
        for (auto& o : Clones(8)) EXPECT_TRUE(open->Recycle(o));
        EXPECT_EQ(open->count(), 8);
        open->SetMaxCount(-1);
        EXPECT_EQ(open->count(), 8);
    }
}

TEST_F(SceneObjectPoolTest, UnknownNamesAndRepeatedCreation) {
    LogCapture log;
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 3, 1);
    auto again = Mgr().CreateSceneObjectPool(SceneObject::Create("other"), "p", 9, 9);
    EXPECT_EQ(again, pool);
    EXPECT_EQ(pool->maxCount(), 3);
    EXPECT_EQ(pool->count(), 1);
    EXPECT_FALSE(Mgr().Allocate("nope"));
    auto obj = Clones(1)[0];
    EXPECT_FALSE(Mgr().Recycle("nope", obj));
    EXPECT_TRUE(obj->SwitchedOn());
    Mgr().ClearSceneObjectPool("nope");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"repeat create pool -> p", "the pool is null -> nope"}));
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.Entries()[1].level, LogLevel::Error);
}

TEST_F(SceneObjectPoolTest, ClearingAPoolRemovesItsNodeAndCacheButNotHandedOutObjects) {
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 5, 2);
    auto out = Mgr().Allocate("p");
    // Two were prefilled and one was handed out, so child 0 is the one still cached.
    auto cached = PoolNode("p")->Child(0);
    Mgr().ClearSceneObjectPool("p");
    EXPECT_FALSE(Mgr().CheckIsExistPool("p"));
    EXPECT_FALSE(PoolNode("p"));
    EXPECT_FALSE(cached);
    EXPECT_TRUE(out);
    EXPECT_TRUE(templ);  // forgotten, not destroyed
    EXPECT_FALSE(Mgr().Recycle("p", out));
}

TEST_F(SceneObjectPoolTest, PoolsSurviveSceneLoadsAndACachedObjectDestroyedElsewhereIsSkipped) {
    auto pool = Mgr().CreateSceneObjectPool(templ, "p", 5, 2);
    Platform::Scene::Current().UnloadSceneObjects();
    // The template belonged to the scene and is gone, yet the prefilled objects under the kept
    // root can still be allocated.
    EXPECT_FALSE(templ);
    EXPECT_EQ(PoolNode("p")->ChildCount(), 2u);
    SceneObject::Destroy(PoolNode("p")->Child(1));  // the newest cached one
    // The newest entry is dead, so the pool drops it and returns the older one. Both entries are
    // used up, which is why the count falls from 2 to 0.
    auto obj = pool->Allocate();
    EXPECT_TRUE(obj);
    EXPECT_EQ(pool->count(), 0);
}

TEST_F(SceneObjectPoolTest, EngineResetForgetsTheRegistryAndItsRoot) {
    Mgr().CreateSceneObjectPool(templ, "p", 5, 1);
    Platform::Engine::Reset();
    // Asking for the manager builds a new one, and that also creates a new root. The next check
    // relies on this call having come first.
    EXPECT_FALSE(CSceneObjectPoolMgr::Instance().CheckIsExistPool("p"));
    EXPECT_TRUE(SceneObject::Find("Pools"));
}

}  // namespace
