/*
 * Checks what renderers hold and produce without drawing a frame: their sorting layer and order,
 * their material, settings read from scene data, and the geometry of a sprite. Layer names live in
 * one list shared by the whole process, and a renderer's layer is looked up in it by name.
 * Materials come in a shared and an own form, where asking for the own one makes the copy.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/render/Renderer.h"
#include "platform/render/SortingLayers.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

class RendererTest : public ::testing::Test {
protected:
    // A test may replace the shared layer list, and others look up built-in names such as "Normal"
    // and "Effect". Restoring it here also covers a test that ends early on a failed ASSERT.
    void TearDown() override { SortingLayers::RestoreBuiltIn(); }
};

TEST_F(RendererTest, SortingLayersAreSetByNameAndAnUnknownNameKeepsDefault) {
    auto object = SceneObject::Create("Fx");
    auto* renderer = object->AddComponent<SpriteRenderer>();
    EXPECT_EQ(renderer->SortingLayerName(), "Default");
    renderer->SetSortingLayerName("Normal");
    EXPECT_EQ(renderer->SortingLayerName(), "Normal");
    EXPECT_GT(renderer->SortingLayerIndex(), 0);

    LogCapture log;
    // The renderer was on "Normal" before; an unknown name does not leave it there but moves it to
    // layer 0.
    renderer->SetSortingLayerName("Nowhere");
    EXPECT_EQ(renderer->SortingLayerName(), "Default");
    EXPECT_EQ(renderer->SortingLayerIndex(), 0);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Renderer: no sorting layer named \"Nowhere\", drawn on \"Default\""});

    // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign would only be applied afterwards. The order must be kept over its full range.
    renderer->SetSortingOrder(-2147483647 - 1);
    EXPECT_EQ(renderer->SortingOrder(), INT32_MIN);
}

TEST_F(RendererTest, TheProjectsLayerListDecidesTheNamesAndKeepsDefaultFirst) {
    // The list leaves out "Default", which is put in front by itself, so "Front" comes to index 2.
    // The built-in names are replaced, not added to, and "Normal" is no longer found.
    SortingLayers::SetNames({"Back", "Front"});
    EXPECT_EQ(SortingLayers::Names(), (std::vector<std::string>{"Default", "Back", "Front"}));
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 2);
    EXPECT_EQ(SortingLayers::IndexOf("Normal"), -1);
}

TEST_F(RendererTest, TheRenderersMaterialIsACopyOfTheSharedOne) {
    auto object = SceneObject::Create("Fx");
    auto* renderer = object->AddComponent<ParticleSystemRenderer>();
    EXPECT_EQ(renderer->GetMaterial(), nullptr);
    MaterialPtr shared = Material::Create(Shaders::kParticles);
    renderer->SetSharedMaterial(shared);
    // The first request copies the shared material and keeps the copy. From then on drawing uses
    // it, and changes to it do not reach other users of the shared one.
    MaterialPtr own = renderer->GetMaterial();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(renderer->GetMaterial(), own) << "made once";
    own->SetMainColor({0, 0, 0, 1});
    EXPECT_EQ(shared->GetMainColor(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(renderer->MaterialForDrawing(), own);

    MaterialPtr hidden = Material::Create(Shaders::kUiParticlesHidden);
    // Setting a material replaces both forms at once, so reading it back gives this very object
    // and no new copy.
    renderer->SetMaterial(hidden);
    EXPECT_EQ(renderer->GetMaterial(), hidden);
    EXPECT_EQ(renderer->SharedMaterial(), hidden);
}

TEST_F(RendererTest, SceneDataSetsLayerOrderMaterialAndParticleMode) {
    auto objects = SceneData::Parse(R"({"objects": [{"name": "Fx", "components": [
        {"type": "ParticleSystemRenderer", "sortingLayer": "Effect", "sortingOrder": 4226,
         "renderMode": 1, "lengthScale": 3, "material": {"shader": "Particles/Additive", "color": [1, 0, 0, 1]}}]}]})")
                       .Build();
    auto* renderer = objects[0]->FindComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->SortingLayerName(), "Effect");
    EXPECT_EQ(renderer->SortingOrder(), 4226);
    // The data gives the mode as the number 1, which must select Stretch.
    EXPECT_EQ(renderer->RenderMode(), ParticleRenderMode::Stretch);
    EXPECT_EQ(renderer->LengthScale(), 3.0f);
    ASSERT_NE(renderer->SharedMaterial(), nullptr);
    EXPECT_EQ(renderer->SharedMaterial()->GetShader().Name(), "Particles/Additive");
    EXPECT_EQ(renderer->SharedMaterial()->GetMainColor(), (Color{1, 0, 0, 1}));
}

TEST_F(RendererTest, ASpriteRendererPlacesTheSpriteByItsPivotAtAHundredPixelsAUnit) {
    // Only the size is filled in, as placing a sprite needs no pixels.
    auto texture = std::make_shared<Texture>();
    texture->width = 200;
    texture->height = 100;
    auto object = SceneObject::Create("S");
    object->SetLocalPosition({1, 2, 0});
    auto* renderer = object->AddComponent<SpriteRenderer>();
    renderer->SetSprite(std::make_shared<Sprite>(Sprite{"s", texture, {0, 0, 200, 100}, {0.5f, 0.0f}}));
    SceneGeometry geometry;
    renderer->AppendGeometry(geometry);
    ASSERT_EQ(geometry.vertices.size(), 4u);
    // 200 by 100 pixels make 2 by 1 units. The pivot, halfway along the bottom edge, sits at the
    // object's (1, 2), so x runs from 0 to 2 and y from 2 to 3.
    EXPECT_EQ(geometry.vertices[0].position, Vec3(0, 2, 0));
    EXPECT_EQ(geometry.vertices[2].position, Vec3(2, 3, 0));
    // Two triangles that share the diagonal from corner 0 to corner 2, both going round in the
    // same direction.
    EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
}

}  // namespace
