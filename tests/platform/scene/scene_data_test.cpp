#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"

using namespace Platform;

namespace {

struct Pointer : CloneableComponent<Pointer> {
    Handle<SceneObject> target;
    float speed = 0;
    bool createdWithSettings = false;
    void OnCreate() override { createdWithSettings = target.IsAlive(); }
    void RemapReferences(const CloneMap& map) override { target = map.Map(target); }
};

class SceneDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentRegistry::Register<Pointer>("Pointer", [](Pointer& p, const ComponentSettings& s) {
            p.target = s.ObjectRef("target");
            p.speed = s.Float("speed", 1.0f);
        });
    }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(SceneDataTest, InstantiatesObjectsWithSettingsAndReferencesBeforeCreation) {
    auto data = SceneData::Parse(R"({"objects":[
        {"name":"Root","position":[1,2,3],"components":[{"type":"Pointer","target":{"ref":"leaf"},"speed":4}],
         "children":[{"name":"Leaf","id":"leaf","active":false}]},
        {"name":"Main","active":false}]})");
    auto tops = data.Instantiate();
    ASSERT_EQ(tops.size(), 2u);
    auto* p = tops[0]->GetComponent<Pointer>();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->speed, 4);
    EXPECT_TRUE(p->createdWithSettings);
    EXPECT_EQ(p->target, tops[0]->FindChild("Leaf"));
    EXPECT_FALSE(tops[0]->FindChild("Leaf")->ActiveSelf());
    EXPECT_FALSE(tops[1]->ActiveSelf());

    auto clone = SceneObject::Instantiate(tops[0]);
    EXPECT_EQ(clone->GetComponent<Pointer>()->target, clone->FindChild("Leaf"));
}

TEST_F(SceneDataTest, BadDocumentsFailClearly) {
    EXPECT_THROW(SceneData::Parse("{"), SceneDataError);
    EXPECT_THROW(SceneData::Parse("{}"), SceneDataError);
    auto unknown = SceneData::Parse(R"({"objects":[{"name":"x","components":[{"type":"Nope"}]}]})");
    EXPECT_THROW(unknown.Instantiate(), SceneDataError);
    auto dangling = SceneData::Parse(R"({"objects":[{"components":[{"type":"Pointer","target":{"ref":"gone"}}]}]})");
    EXPECT_THROW(dangling.Instantiate(), SceneDataError);
    EXPECT_EQ(Scene::Current().ObjectCount(), 0u);
}

}  // namespace
