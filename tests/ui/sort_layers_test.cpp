/*
 * Tests how a sorting order is computed from the screen size and an object's height, and how the
 * sort layer components write it to their renderers. BaseDeltaOrder turns the screen into a base,
 * Order combines that base with the height and an extra amount, and a component applies layer and
 * order when it is enabled. The particle variant can also repeat the order while frames run. SetUp
 * fixes the screen at 720 x 1280, so the base is 640 and an object at height 0 gets 4990 - 640 =
 * 4350 throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"
#include "ui/CSortLayers.h"

using namespace Platform;
using namespace Framework;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

class SortLayersTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Current().SetScreenSize(720, 1280); }

    // A renderer of kind R and the component C on an object at height y, created inactive so
    // settings can be made before the first enable.
    template <class R, class C>
    std::pair<R*, C*> Make(float y) {
        auto object = SceneObject::Create("Thing");
        object->SetSwitchedOn(false);
        // The x of 3 must not matter: the orders expected below follow from y alone.
        object->SetPosition(Vec3(3, y, 0));
        R* renderer = object->AddComponent<R>();
        return {renderer, object->AddComponent<C>()};
    }
};

TEST_F(SortLayersTest, TheBaseFollowsTheScreensAspectInSinglePrecision) {
    struct Case {
        int width, height;
        int32_t base;
    };
    // The values fit 360 divided by the aspect, rounded up: 720 / 1280 is 0.5625 and gives 640,
    // while 1280 x 720 gives 202.5 and so 203. 750 x 1334 lands just above 640 and becomes 641.
    const Case cases[] = {
        {720, 1280, 640}, {1080, 2340, 780}, {750, 1334, 641}, {1280, 720, 203},
        {720, 0, 0},                     // an infinitely wide aspect
        {0, 1280, kMax}, {0, 0, 0},      // no width: saturated; 0 by 0 is NaN: 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortOrder::BaseDeltaOrder(c.width, c.height), c.base) << c.width << " x " << c.height;
}

TEST_F(SortLayersTest, OrdersFallWithHeightAndSaturateInsteadOfOverflowing) {
    struct Case {
        float y;
        int64_t extra;
        int32_t order;
    };
    // The order is 4990 - base - ceil(100 * y) + extra. For 1.234 the height counts as ceil(123.4)
    // = 124, so 4990 - 640 - 124 = 4226. Lower objects get larger orders and are drawn in front.
    const Case cases[] = {
        {1.234f, 0, 4226}, {-2.0f, 0, 4550}, {1.234f, 10, 4236}, {1.234f, -10, 4216},
        {std::nanf(""), 0, 4990 - 640},   // NaN height counts as 0
        {1e30f, 0, 4990 - 640 - kMax},    // ceil saturates at the 32-bit range, the sum fits
        {-1e30f, 0, kMax},                // 4990 - 640 + 2^31 saturates
        {-1e30f, -int64_t(kMax), 4351},   // the sum is taken in 64 bits: 4350 + 2^31 - (2^31 - 1)
    };
    for (const Case& c : cases) EXPECT_EQ(SortOrder::Order(640, c.y, c.extra), c.order) << c.y << " " << c.extra;
}

TEST_F(SortLayersTest, EachComponentSetsItsRenderersLayerAndOrderOnEnable) {
    auto [mesh, meshLayer] = Make<MeshRenderer, CMeshRendererSortLayer>(1.234f);
    mesh->Object().SetSwitchedOn(true);
    EXPECT_EQ(mesh->SortingLayerName(), "Normal");
    EXPECT_EQ(mesh->SortingOrder(), 4226);
    EXPECT_EQ(meshLayer->m_BaseDeltaOrder, 640);

    auto [sprite, spriteLayer] = Make<SpriteRenderer, CSpriteRendererSortLayer>(1.234f);
    spriteLayer->extraAdditionLayer = 10;
    spriteLayer->sortLayer = "Effect";
    sprite->Object().SetSwitchedOn(true);
    EXPECT_EQ(sprite->SortingLayerName(), "Effect");
    // The sprite variant subtracts its extra amount, 4226 - 10, whereas the particle variant below
    // adds it and reaches 4236. The same setting therefore moves the two in opposite directions.
    EXPECT_EQ(sprite->SortingOrder(), 4216);

    auto [particles, particleLayer] = Make<ParticleSystemRenderer, CParticleSystemSortLayer>(1.234f);
    particleLayer->extraAdditionLayer = 10;
    particles->Object().SetSwitchedOn(true);
    EXPECT_EQ(particles->SortingOrder(), 4236);

    // Disable and enable again: layer and order again, from the base fixed at the first enable.
    Input::Current().SetScreenSize(1080, 2340);
    // Layer and order are overwritten while the component is off, so the values checked afterwards
    // can only come from the second enable.
    mesh->Object().SetSwitchedOn(false);
    mesh->SetSortingLayerName("Top");
    mesh->SetSortingOrder(0);
    mesh->Object().SetPosition(Vec3(0, -2, 0));
    mesh->Object().SetSwitchedOn(true);
    EXPECT_EQ(mesh->SortingLayerName(), "Normal");
    // 4990 - 640 + 200 = 4550. A base taken from the new screen would be 780 and give 4410.
    EXPECT_EQ(mesh->SortingOrder(), 4550);
    EXPECT_EQ(meshLayer->m_BaseDeltaOrder, 640);
}

TEST_F(SortLayersTest, TheParticleVariantFollowsItsObjectEveryFewFrames) {
    struct Case {
        int maxUpdateFrameCount;
        std::vector<int> updatedFrames;  // of the first 11
    };
    // A count of 5 updates on each fifth frame after the enable. 1 and 0 both mean every frame, so
    // 0 neither stops the updates nor divides by zero.
    const Case cases[] = {{5, {5, 10}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const Case& c : cases) {
        auto [renderer, layer] = Make<ParticleSystemRenderer, CParticleSystemSortLayer>(0.0f);
        layer->isUpdateSortLayer = true;
        layer->maxUpdateFrameCount = c.maxUpdateFrameCount;
        SceneObject& object = renderer->Object();
        object.SetSwitchedOn(true);
        std::vector<int> updated;
        for (int frame = 1; frame <= 11; ++frame) {
            object.SetPosition(Vec3(0, float(frame), 0));  // moves by one unit (100 orders) a frame
            Engine::Current().Step(1.0f / 60);
            // The object is 100 orders further on in each frame, so an order left over from an
            // earlier frame cannot match and only a real update is recorded.
            if (renderer->SortingOrder() == 4990 - 640 - frame * 100) updated.push_back(frame);
        }
        EXPECT_EQ(updated, c.updatedFrames) << c.maxUpdateFrameCount;
        renderer->SetSortingLayerName("Top");
        // Five frames contain at least one update for each of the three cases, so the layer is
        // known to survive an update and not just the lack of one.
        Engine::Current().StepFrames(5, 1.0f / 60);
        EXPECT_EQ(renderer->SortingLayerName(), "Top") << "the layer is set on enable only";
        // Removes the object before the next case steps the engine; renderer, layer and the object
        // reference are invalid from here on.
        SceneObject::DestroyImmediate(object.Self());
    }

    auto [still, stillLayer] = Make<ParticleSystemRenderer, CParticleSystemSortLayer>(0.0f);
    still->Object().SetSwitchedOn(true);
    still->Object().SetPosition(Vec3(0, 5, 0));
    Engine::Current().StepFrames(10, 1.0f / 60);
    EXPECT_EQ(still->SortingOrder(), 4990 - 640) << "isUpdateSortLayer is off by default";
}

TEST_F(SortLayersTest, WithoutARendererNothingHappensUntilOneIsThere) {
    auto object = SceneObject::Create("Bare");
    auto* layer = object->AddComponent<CMeshRendererSortLayer>();
    // The object was active when the component was added, so its enable has already run and has to
    // cope with finding no renderer.
    EXPECT_FALSE(layer->m_Renderer);
    object->SetSwitchedOn(false);
    auto* mesh = object->AddComponent<MeshRenderer>();
    // Enabling looks for the renderer again while none is held, so one that was added later is
    // picked up.
    object->SetSwitchedOn(true);
    EXPECT_EQ(layer->m_Renderer.Get(), mesh);
    EXPECT_EQ(mesh->SortingOrder(), 4990 - 640);
}

TEST_F(SortLayersTest, SceneDataCarriesTheSettingsAndClonesFindTheirOwnRenderer) {
    auto data = SceneData::Parse(R"({"objects":[{"name":"Fx","position":[0,1.234,0],"components":[
        {"type":"ParticleSystemRenderer"},
        {"type":"CParticleSystemSortLayer","sortLayer":"Effect","extraAdditionLayer":10,
         "isUpdateSortLayer":true,"maxUpdateFrameCount":3}]}]})");
    auto object = data.Build()[0];
    auto* layer = object->FindComponent<CParticleSystemSortLayer>();
    EXPECT_EQ(layer->sortLayer, "Effect");
    EXPECT_EQ(layer->maxUpdateFrameCount, 3);
    EXPECT_TRUE(layer->isUpdateSortLayer);
    // 4226 for the height of 1.234 plus the extra 10, set by the enable during Build without a
    // frame being run.
    EXPECT_EQ(object->FindComponent<ParticleSystemRenderer>()->SortingOrder(), 4236);

    auto clone = SceneObject::Clone(object);
    auto* copy = clone->FindComponent<CParticleSystemSortLayer>();
    // The clone must point at its own renderer. A reference copied from the source would make the
    // clone sort the original and leave itself unsorted.
    EXPECT_EQ(copy->m_ParticleSystemRenderer.Get(), clone->FindComponent<ParticleSystemRenderer>());
    EXPECT_EQ(copy->extraAdditionLayer, 10);
    EXPECT_EQ(clone->FindComponent<ParticleSystemRenderer>()->SortingLayerName(), "Effect");
}

}  // namespace
