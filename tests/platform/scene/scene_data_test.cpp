/*
 * Checks that JSON scene documents become live objects, and that bad ones fail with
 * SceneDataError. SceneData::Parse reads the text and Build makes the objects, filling component
 * settings through a function registered under the type's name. References between objects are
 * resolved before OnCreate runs. Failed documents must leave no object in the scene, which the
 * tests check by counting everything in it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"

using namespace Platform;

namespace {

struct Pointer : CloneableComponent<Pointer> {
    Handle<SceneObject> target;
    float speed = 0;
    int count = 0;
    bool createdWithSettings = false;
    // Records whether the reference was already set when creation ran; a check made after Build
    // could not tell.
    void OnCreate() override { createdWithSettings = target.IsAlive(); }
    // A cloned handle starts out naming the original's target; the map swaps it for the matching
    // object in the clone.
    void RemapReferences(const CloneMap& map) override { target = map.Map(target); }
};

class SceneDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fallbacks 1 and -1 differ from the members' initial 0, so a setting read as its
        // default can be told from one never applied.
        ComponentRegistry::Register<Pointer>("Pointer", [](Pointer& p, const ComponentSettings& s) {
            p.target = s.ObjectRef("target");
            p.speed = s.Float("speed", 1.0f);
            p.count = s.Int("count", -1);
        });
    }
};

TEST_F(SceneDataTest, BuildsObjectsWithSettingsAndReferencesBeforeCreation) {
    auto data = SceneData::Parse(R"({"objects":[
        {"name":"Root","position":[1,2,3],"components":[{"type":"Pointer","target":{"ref":"leaf"},"speed":4}],
         "children":[{"name":"Leaf","id":"leaf","active":false}]},
        {"name":"Main","active":false}]})");
    // The reference names an id that appears only later in the text, on a child of the object that
    // uses it. The target is inactive but alive, which is enough for the handle.
    auto tops = data.Build();
    ASSERT_EQ(tops.size(), 2u);
    auto* p = tops[0]->FindComponent<Pointer>();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->speed, 4);
    EXPECT_TRUE(p->createdWithSettings);
    EXPECT_EQ(p->target, tops[0]->FindChild("Leaf"));
    EXPECT_FALSE(tops[0]->FindChild("Leaf")->SwitchedOn());
    EXPECT_FALSE(tops[1]->SwitchedOn());

    auto clone = SceneObject::Clone(tops[0]);
    EXPECT_EQ(clone->FindComponent<Pointer>()->target, clone->FindChild("Leaf"));
}

TEST_F(SceneDataTest, BadDocumentsFailClearly) {
    EXPECT_THROW(SceneData::Parse("{"), SceneDataError);
    EXPECT_THROW(SceneData::Parse("{}"), SceneDataError);
    auto unknown = SceneData::Parse(R"({"objects":[{"name":"x","components":[{"type":"Nope"}]}]})");
    // An unknown type or a dangling reference passes Parse and fails only in Build.
    EXPECT_THROW(unknown.Build(), SceneDataError);
    auto dangling = SceneData::Parse(R"({"objects":[{"components":[{"type":"Pointer","target":{"ref":"gone"}}]}]})");
    EXPECT_THROW(dangling.Build(), SceneDataError);
    EXPECT_EQ(Scene::Current().ObjectCount(), 0u);
}

// A chain of objects `levels` deep, each the only child of the one before.
std::string Nested(int levels) {
    std::string doc = R"({"objects":[)";
    for (int i = 0; i < levels; ++i) doc += i + 1 < levels ? R"({"name":"n","children":[)" : R"({"name":"leaf"})";
    // Closes every level but the leaf, which closes itself. Two levels give
    // {"objects":[{"name":"n","children":[{"name":"leaf"}]}]}, the last "]}" ending the document.
    for (int i = 1; i < levels; ++i) doc += "]}";
    return doc + "]}";
}

// A forged document 50,000 levels deep overflowed the stack of every load.
TEST_F(SceneDataTest, ObjectsNestAtMost256Levels) {
    auto deepest = SceneData::Parse(Nested(SceneData::kMaxDepth)).Build();
    ASSERT_EQ(deepest.size(), 1u);
    int depth = 1;
    for (auto o = deepest[0]; o->ChildCount() > 0; o = o->Child(0)) ++depth;
    EXPECT_EQ(depth, 256);
    // One level past the limit and a depth far beyond it must both be refused by Parse itself,
    // before Build makes an object.
    for (int levels : {SceneData::kMaxDepth + 1, 50000}) {
        try {
            SceneData::Parse(Nested(levels));
            ADD_FAILURE() << levels << " levels parsed";
        } catch (const SceneDataError& e) {
            EXPECT_STREQ(e.what(), "scene data nests objects deeper than 256 levels");
        }
    }
}

// Found by fuzzing page data: a component entry that is no object and fields of another type
// escaped as the JSON library's own exceptions, which nothing loading a page catches.
TEST_F(SceneDataTest, ValuesOfAnotherTypeReadAsDefaultsOrFailTheDocument) {
    auto wrongTypes = SceneData::Parse(R"({"objects":[{"name":7,"active":"yes",
        "components":[{"type":"Pointer","enabled":1,"speed":"fast"}]}]})");
    // Every wrongly typed field falls back: the name to "New Object", active and enabled to on,
    // speed to 1.
    auto tops = wrongTypes.Build();
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops[0]->Name(), "New Object");
    EXPECT_TRUE(tops[0]->SwitchedOn());
    EXPECT_TRUE(tops[0]->FindComponent<Pointer>()->Enabled());
    EXPECT_FLOAT_EQ(tops[0]->FindComponent<Pointer>()->speed, 1.0f);
    // Empties the scene, so that the count at the end speaks only for the failing documents.
    Engine::Reset();

    for (const char* bad : {R"({"objects":[{"components":[3]}]})", R"({"objects":[{"components":[{"type":5}]}]})"})
        EXPECT_THROW(SceneData::Parse(bad).Build(), SceneDataError) << bad;
    EXPECT_EQ(Scene::Current().ObjectCount(), 0u);
}

// A whole number read as an int is clamped into the int range (a double beyond it has no int value).
TEST_F(SceneDataTest, IntSettingsClampIntoRange) {
    const std::pair<const char*, int> cases[] = {
        {"2222222222222222222222222222222222222222222", INT_MAX}, {"-1e300", INT_MIN}, {"4294967296", INT_MAX},
        {"18446744073709551615", INT_MAX}, {"-9223372036854775808", INT_MIN}, {"12.7", 12}, {"-3", -3}};
    for (auto [text, expected] : cases) {
        // The number is spliced in as raw text, so the parser sees it exactly as written.
        // 4294967296 is 2^32, which would become 0 if merely cut to 32 bits; it must clamp to
        // INT_MAX instead.
        auto data = SceneData::Parse(std::string(R"({"objects":[{"components":[{"type":"Pointer","count":)") + text + "}]}]}");
        EXPECT_EQ(data.Build()[0]->FindComponent<Pointer>()->count, expected) << text;
        Engine::Reset();
    }
}

}  // namespace
