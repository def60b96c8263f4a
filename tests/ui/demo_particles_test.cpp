// The demo's particle data: the coin burst fills its UI mesh once played, and the discs are
// ordered by their height, lower in front, against their order in the data.
#include <gtest/gtest.h>

#include <string>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"
#include "ui/CUIParticleSystem.h"

using namespace Platform;

namespace {

const std::string kBundle = std::string(QUON_SOURCE_DIR) + "/examples/demo/bundles/fx_particles/";

class DemoParticlesTest : public ::testing::Test {};

TEST_F(DemoParticlesTest, TheCoinBurstFillsItsMeshOncePlayed) {
    auto burst = SceneData::LoadFile(kBundle + "coin_burst.template").Build()[0];
    auto sparks = burst->FindChild("Sparks");
    auto* ps = sparks->FindComponent<ParticleSystem>();
    auto* ui = sparks->FindComponent<Framework::CUIParticleSystem>();
    ASSERT_TRUE(ps && ui);
    // Ten frames without Play leave the mesh empty, so the effect waits for the call instead of
    // starting when it is built.
    Engine::Current().StepFrames(10, 1.0f / 60);
    EXPECT_EQ(ui->Mesh().QuadCount(), 0u) << "nothing before the coin";
    ps->Play();
    // 12 frames are 0.2 s. Particle count and mesh are checked separately because they belong to
    // two components: the 72 live particles must have become 72 quads, one for each.
    Engine::Current().StepFrames(12, 1.0f / 60);  // both bursts
    EXPECT_EQ(ps->ParticleCount(), 72);
    EXPECT_EQ(ui->Mesh().QuadCount(), 72u);
    // 90 more frames are 1.5 s, after which the last spark must be gone and the system must also
    // report itself finished.
    Engine::Current().StepFrames(90, 1.0f / 60);
    EXPECT_EQ(ps->ParticleCount(), 0) << "every spark has died";
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(DemoParticlesTest, TheDiscsAreDrawnLowerInFront) {
    auto discs = SceneData::LoadFile(kBundle + "height_sprites.template").Build()[0];
    // Starting at INT32_MIN lets the first disc pass with any order above it. The names run from
    // top to bottom, and the strict comparison also fails two discs that share an order.
    int32_t previous = INT32_MIN;
    for (const char* name : {"Highest", "High", "Low", "Lowest"}) {
        const auto* sprite = discs->FindChild(name)->FindComponent<SpriteRenderer>();
        EXPECT_EQ(sprite->SortingLayerName(), "Normal");
        EXPECT_GT(sprite->SortingOrder(), previous) << name;
        previous = sprite->SortingOrder();
    }
}

}  // namespace
