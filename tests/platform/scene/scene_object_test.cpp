/*
 * Covers what scene objects promise the code that holds them: handles that notice destruction,
 * ids, parenting, angle conversion, cloning and survival of a scene unload. Outside a frame a
 * destroy acts at once, while inside Engine::Step it waits for the end of the frame. Handles
 * rather than raw pointers are used to look at objects after they may have gone.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

class SceneObjectTest : public ::testing::Test {};

// Holds one reference to an object and one to a component, as cloning has to remap both kinds.
struct Holder : CloneableComponent<Holder> {
    Handle<SceneObject> target;
    Handle<Component> peer;
    int value = 0;
    void RemapReferences(const CloneMap& map) override {
        target = map.Map(target);
        peer = map.Map(peer);
    }
};

TEST_F(SceneObjectTest, HandleOfDestroyedObjectTestsMissingAndThrowsOnUse) {
    auto obj = SceneObject::Create("a");
    auto* comp = obj->AddComponent<Holder>();
    Handle<Holder> compHandle(comp);
    EXPECT_TRUE(obj);
    SceneObject::Destroy(obj);  // outside a frame: at once
    EXPECT_FALSE(obj);
    EXPECT_FALSE(compHandle);
    EXPECT_EQ(obj.Get(), nullptr);
    EXPECT_THROW(obj->Name(), MissingObjectError);
    EXPECT_THROW(compHandle->value = 1, MissingObjectError);
    // A new object reusing the slot never answers the old handle.
    auto other = SceneObject::Create("b");
    EXPECT_FALSE(obj);
    EXPECT_TRUE(other);
}

TEST_F(SceneObjectTest, DestroyInsideAFrameTakesEffectAtItsEnd) {
    auto obj = SceneObject::Create("a");
    struct Killer : Component {
        Handle<SceneObject> victim;
        bool sawAlive = false;
        void OnUpdate() override {
            SceneObject::Destroy(victim);
            // Read straight after the request, so it shows the victim still alive within the
            // frame.
            sawAlive = static_cast<bool>(victim);
        }
    };
    auto killerObj = SceneObject::Create("k");
    auto* killer = killerObj->AddComponent<Killer>();
    killer->victim = obj;
    Engine::Current().Step(0.016f);
    // The raw pointer is still good here because the killer sits on an object of its own.
    EXPECT_TRUE(killer->sawAlive);
    EXPECT_FALSE(obj);
}

TEST_F(SceneObjectTest, IdsAreUniqueAndNeverReused) {
    auto a = SceneObject::Create();
    int idA = a->InstanceId();
    // Destroyed before the next is made, so that a recycled id would show up.
    SceneObject::Destroy(a);
    auto b = SceneObject::Create();
    EXPECT_NE(b->InstanceId(), idA);
}

TEST_F(SceneObjectTest, ParentingKeepsWorldPlacementOrNot) {
    auto parent = SceneObject::Create("p");
    parent->SetPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 2});
    parent->SetAngles({0, 90, 0});
    auto child = SceneObject::Create("c");
    child->SetPosition({1, 2, 3});
    child->SetParent(parent, true);
    auto p = child->Position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    // World scale stays 1 under a parent scaled by 2, so the child's local scale must have become
    // 0.5.
    EXPECT_NEAR(child->LossyScale().x, 1, 1e-4);

    auto loose = SceneObject::Create("l");
    loose->SetLocalPosition({1, 0, 0});
    // With false the local values stay and the world place changes: (1, 0, 0) doubles, turns to
    // (0, 0, -2) and lands at (10, 0, -2).
    loose->SetParent(parent, false);
    EXPECT_NEAR(glm::length(loose->LocalPosition() - Vec3(1, 0, 0)), 0, 1e-5);
    // 90 degrees of yaw turns local +x into world -z, scaled by 2.
    auto w = loose->Position();
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.z, -2, 1e-4);
    EXPECT_EQ(parent->FindChild("l"), loose);
    EXPECT_EQ(SceneObject::Find("p/c"), child);
}

TEST_F(SceneObjectTest, AnglesRoundTrip) {
    for (Vec3 e : {Vec3(10, 20, 30), Vec3(0, 270, 0), Vec3(350, 5, 90)}) {
        auto back = EulerFromQuat(QuatFromEuler(e));
        auto q1 = QuatFromEuler(e), q2 = QuatFromEuler(back);
        // Compares rotations, not angles, since several angle triples describe one rotation. A
        // quaternion and its negative are also the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-4) << e.x << "," << e.y << "," << e.z;
    }
}

// Counts creations over all instances, template and clone alike. The checks use absolute values,
// so they rely on no other test activating a Counter.
int g_Created = 0;
struct Counter : CloneableComponent<Counter> {
    void OnCreate() override { ++g_Created; }
};

TEST_F(SceneObjectTest, CloneRemapsReferencesIntoTheCloneAndKeepsInactiveTemplatesQuiet) {
    auto templ = SceneObject::Create("t");
    // Switched off before any component is added, so that the template's own Counter is never
    // created.
    templ->SetSwitchedOn(false);
    auto child = SceneObject::Create("child");
    child->SetParent(templ, false);
    auto* holder = templ->AddComponent<Holder>();
    auto* childCounter = child->AddComponent<Counter>();
    holder->target = child;
    holder->peer = Handle<Component>(childCounter);
    holder->value = 7;

    auto clone = SceneObject::Clone(templ);
    EXPECT_FALSE(clone->SwitchedOn());
    EXPECT_EQ(g_Created, 0);
    auto* cloned = clone->FindComponent<Holder>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->value, 7);
    // The target must be the clone's child; a plain copy of the handle would still name the
    // template's.
    EXPECT_EQ(cloned->target, clone->FindChild("child"));
    EXPECT_EQ(cloned->peer.Get(), clone->FindChild("child")->FindComponent<Counter>());
    clone->SetSwitchedOn(true);
    // Only the clone's Counter was created; the template is still off, or this would be 2.
    EXPECT_EQ(g_Created, 1);
}

TEST_F(SceneObjectTest, SceneLoadKeepsOnlyMarkedRoots) {
    auto kept = SceneObject::Create("kept");
    SceneObject::KeepAcrossSceneLoads(kept);
    auto child = SceneObject::Create("child");
    child->SetParent(kept);
    auto movedAway = SceneObject::Create("moved");
    movedAway->SetParent(kept);
    // Back at the root without a mark of its own, it counts as unmarked; having once been under a
    // kept parent does not save it.
    movedAway->SetParent(nullptr);
    auto plain = SceneObject::Create("plain");
    Scene::Current().UnloadSceneObjects();
    EXPECT_TRUE(kept);
    // Never marked itself, the child survives through its kept root.
    EXPECT_TRUE(child);
    EXPECT_FALSE(movedAway);
    EXPECT_FALSE(plain);
}

}  // namespace
