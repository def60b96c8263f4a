/*
 * Checks the order in which the engine calls component callbacks, using components that log a
 * tagged line to a shared list for each call. Creation and enabling happen while a component is
 * added to an active object; start and the stepping calls wait for Engine::Step. Within a frame
 * the fixed steps come first, then updates, then late updates, and each walk goes through the
 * components in creation order. Tests clear the list midway to look at one stage alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

std::vector<std::string> g_Calls;

struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t) : tag(std::move(t)) {}
    void OnCreate() override { g_Calls.push_back(tag + ":create"); }
    void OnEnable() override { g_Calls.push_back(tag + ":enable"); }
    void OnStart() override { g_Calls.push_back(tag + ":start"); }
    void OnUpdate() override { g_Calls.push_back(tag + ":update"); }
    void OnFixedUpdate() override { g_Calls.push_back(tag + ":fixed"); }
    void OnLateUpdate() override { g_Calls.push_back(tag + ":late"); }
    void OnDisable() override { g_Calls.push_back(tag + ":disable"); }
    void OnDestroy() override { g_Calls.push_back(tag + ":destroy"); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_Calls.clear(); }
};

TEST_F(LifecycleTest, RunsInOrderAndComponentsInCreationOrder) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Recorder>("a");
    auto other = SceneObject::Create("p");
    other->AddComponent<Recorder>("b");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a:create", "a:enable", "b:create", "b:enable"}));
    g_Calls.clear();
    Engine::Current().Step(0.02f);
    // The first walk to reach a component starts it, here the fixed one. Start and first step go
    // together, so a:fixed comes before b:start; the update and late walks then each pass over
    // both.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a:start", "a:fixed", "b:start", "b:fixed", "a:update", "b:update",
                                                 "a:late", "b:late"}));
    g_Calls.clear();
    obj->SetSwitchedOn(false);
    SceneObject::Destroy(other);
    // Outside a frame both changes act at once. Switching off only disables a, while destroying
    // disables b first and then destroys it.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a:disable", "b:disable", "b:destroy"}));
}

TEST_F(LifecycleTest, InactiveObjectDefersCreationUntilActivated) {
    auto parent = SceneObject::Create("parent");
    parent->SetSwitchedOn(false);
    auto child = SceneObject::Create("child");
    child->SetParent(parent);
    // The parent must be off already: on an active object, adding the component would create and
    // enable it at once.
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(child->SwitchedOn());
    EXPECT_FALSE(child->IsActive());
    parent->SetSwitchedOn(true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"c:create", "c:enable"}));
}

TEST_F(LifecycleTest, ExceptionInCallbackIsLoggedAndLoopGoesOn) {
    struct Thrower : Component {
        int updates = 0;
        void OnUpdate() override {
            ++updates;
            throw std::runtime_error("boom");
        }
    };
    LogCapture log;
    auto obj = SceneObject::Create("o");
    auto* t = obj->AddComponent<Thrower>();
    // Added behind the thrower, so each frame reaches it only if the walk continues past the
    // exception.
    obj->AddComponent<Recorder>("after");
    Engine::Current().StepFrames(2, 0.01f);
    // Two updates show that a component which throws is still stepped in the next frame.
    EXPECT_EQ(t->updates, 2);
    EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 2u);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "after:update"), 2);
}

TEST_F(LifecycleTest, FixedStepsComeFromAnAccumulator) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Recorder>("a");
    g_Calls.clear();
    // A single 0.005 s frame is too short for a fixed step, so the two steps can only come from
    // time carried over between frames. Updates still run once a frame.
    Engine::Current().StepFrames(10, 0.005f);  // 0.05 s -> 2 fixed steps
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "a:fixed"), 2);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "a:update"), 10);
}

TEST_F(LifecycleTest, ResetDestroysEverything) {
    auto kept = SceneObject::Create("kept");
    SceneObject::KeepAcrossSceneLoads(kept);
    Engine::Reset();
    // The mark protects an object from a scene unload, not from a reset.
    EXPECT_FALSE(kept);
    EXPECT_EQ(Scene::Current().ObjectCount(), 0u);
}

}  // namespace

namespace {

// Types that leave some steps at the default: each step still reaches exactly the components
// that have it, in creation order, frame after frame, and a start still comes first.
struct UpdateOnly : Component {
    std::string tag;
    explicit UpdateOnly(std::string t) : tag(std::move(t)) {}
    void OnStart() override { g_Calls.push_back(tag + ":start"); }
    void OnUpdate() override { g_Calls.push_back(tag + ":update"); }
};
struct LateOnly : Component {
    std::string tag;
    explicit LateOnly(std::string t) : tag(std::move(t)) {}
    void OnStart() override { g_Calls.push_back(tag + ":start"); }
    void OnLateUpdate() override { g_Calls.push_back(tag + ":late"); }
};

TEST_F(LifecycleTest, EachStepReachesOnlyTheComponentsThatHaveItInCreationOrder) {
    auto o = SceneObject::Create("o");
    o->AddComponent<UpdateOnly>("u");
    o->AddComponent<LateOnly>("l");
    o->AddComponent<Recorder>("r");
    g_Calls.clear();
    Engine::Current().Step(0.02f);  // one fixed step
    // u and l have no fixed step, yet the fixed walk starts them as it passes. All three starts
    // therefore come before the first update.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"u:start", "l:start", "r:start", "r:fixed", "u:update", "r:update",
                                                 "l:late", "r:late"}));
    // Later frames must show the same steps without any start.
    for (int frame = 0; frame < 3; ++frame) {
        g_Calls.clear();
        Engine::Current().Step(0.02f);
        EXPECT_EQ(g_Calls, (std::vector<std::string>{"r:fixed", "u:update", "r:update", "l:late", "r:late"}));
    }
    // A component added later joins each step behind the older ones.
    o->AddComponent<UpdateOnly>("v");
    // The lookup returns the first match, u rather than the newer v, as the missing u:update below
    // shows.
    o->FindComponent<UpdateOnly>()->SetEnabled(false);
    g_Calls.clear();
    Engine::Current().Step(0.02f);
    // The fixed walk meets r before v, so v:start follows r:fixed although v has no fixed step
    // itself.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"r:fixed", "v:start", "r:update", "v:update", "l:late", "r:late"}));
    o->FindComponent<UpdateOnly>()->SetEnabled(true);
    g_Calls.clear();
    Engine::Current().Step(0.02f);
    // Re-enabled, u returns to its place ahead of r and does not start a second time: order
    // follows creation, not enabling.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"r:fixed", "u:update", "r:update", "v:update", "l:late", "r:late"}));
}

}  // namespace
