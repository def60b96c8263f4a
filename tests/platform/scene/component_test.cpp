/*
 * Follows components through start, update, disable and destroy by having them append tagged lines
 * to one shared list, which the tests compare with the exact sequence expected. Engine::Step
 * drives the callbacks, and phase hooks let a test add or destroy a component in the middle of a
 * frame. A destroy asked there waits for the frame's end, and an added component first runs in the
 * next step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

std::vector<std::string> g_Calls;

struct Probe : Component {
    std::string tag;
    explicit Probe(std::string t = "p") : tag(std::move(t)) {}
    void OnStart() override { g_Calls.push_back(tag + ":start"); }
    void OnUpdate() override { g_Calls.push_back(tag + ":update"); }
    void OnDisable() override { g_Calls.push_back(tag + ":disable"); }
    void OnDestroy() override { g_Calls.push_back(tag + ":destroy"); }
};
struct Other : Component {};

class ComponentTest : public ::testing::Test {
protected:
    // The list is global and outlives each test, so it must be emptied before the next one.
    void SetUp() override { g_Calls.clear(); }
};

TEST_F(ComponentTest, RemovedComponentGoesAtTheEndOfTheFrameAndItsHandleTestsMissing) {
    auto obj = SceneObject::Create("o");
    auto* probe = obj->AddComponent<Probe>();
    obj->AddComponent<Other>();
    Handle<Probe> handle(probe);
    EXPECT_EQ(obj->FindComponent<Probe>(), probe);

    auto& e = Engine::Current();
    bool aliveInFrame = false;
    auto hook = e.AddPhaseHook(FramePhase::LateUpdate, [&] {
        SceneObject::DestroyComponent(probe);
        // Read right after the request, while the frame still runs: the component must stay
        // reachable until it ends.
        aliveInFrame = handle.IsAlive();
    });
    e.Step(0.016f);
    // Without this the hook would run again in the second step below.
    e.RemovePhaseHook(hook);
    EXPECT_TRUE(aliveInFrame);
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_THROW(handle->tag, MissingObjectError);
    EXPECT_EQ(obj->FindComponent<Probe>(), nullptr);
    EXPECT_NE(obj->FindComponent<Other>(), nullptr);
    EXPECT_TRUE(obj);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p:start", "p:update", "p:disable", "p:destroy"}));
    e.Step(0.016f);
    EXPECT_EQ(g_Calls.size(), 4u);
    SceneObject::DestroyComponent(handle.Get());  // a missing component: a no-op
}

TEST_F(ComponentTest, AComponentAddedDuringAFrameStartsBeforeItsFirstUpdate) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Probe>("a");
    auto& e = Engine::Current();
    auto hook = e.AddPhaseHook(FramePhase::LateUpdate, [&] { obj->AddComponent<Probe>("b"); });
    e.Step(0.005f);  // short frames: no fixed step, whose start would come first
    e.RemovePhaseHook(hook);
    // Drops the first frame's calls. b joined after that frame's updates, so its start and first
    // update both fall in the next one.
    g_Calls.clear();
    e.Step(0.005f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a:update", "b:start", "b:update"}));
}

TEST_F(ComponentTest, DisabledComponentSkipsUpdatesAndIsActiveFollowsParents) {
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->SetParent(parent);
    auto* probe = child->AddComponent<Probe>();
    probe->SetEnabled(false);
    Engine::Current().Step(0.016f);
    // Disabled before any frame ran, the probe is never started, so its log holds no start.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p:disable"}));
    parent->SetSwitchedOn(false);
    // The child's own switch stays on; only the combined state follows the parent.
    EXPECT_TRUE(child->SwitchedOn());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(probe->IsActiveAndEnabled());
}

}  // namespace
