/*
 * Checks how CUIParticleSystem draws the live particles of the ParticleSystem on its object as
 * quads in a canvas mesh. The tests set up a system that stays silent until told to emit, add the
 * component, then read the vertices after a forced rebuild or after whole frames. The order of
 * setup matters: initialisation runs when the component is created on an active object, takes up
 * the texture, the sheet and the buffer size, and sets the scaling mode to local. Engine::Reset
 * clears the scene between the cases of one test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "ui/CUIParticleSystem.h"

using namespace Platform;
using Framework::CUIParticleSystem;

namespace {

// ps and ui are plain pointers to components of object, so a test that resets the engine has to
// set all three again.
class UiParticleSystemTest : public ::testing::Test {
protected:
    // A system that emits, on request only, still particles of size 4 at local (10, 20).
    static ParticleSystem* AddSystem(const Handle<SceneObject>& object) {
        auto* ps = object->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        // No speed and an empty box put each particle exactly at (10, 20), where it stays; with
        // size 4 its corners are at 8 and 12 across and 18 and 22 up.
        ps->main.startSpeed = 0.0f;
        ps->main.startSize = 4.0f;
        ps->main.startLifetime = 1.0f;
        ps->main.maxParticles = 8;
        ps->shape.type = EmitterShape::Box;
        ps->shape.boxSize = Vec3(0.0f);
        ps->shape.position = Vec3(10, 20, 0);
        ps->Stop();  // it played on its enable, before playOnAwake was cleared
        return ps;
    }
    void Make(Handle<SceneObject> parent = nullptr) {
        object = SceneObject::Create("Fx");
        if (parent) object->SetParent(parent, false);
        ps = AddSystem(object);
        ui = object->AddComponent<CUIParticleSystem>();
    }
    // Rebuilds the mesh at once without stepping a frame, so the particles do not age between the
    // emission and the check.
    std::vector<UiVertex> Fill() {
        ui->SetVerticesDirty();
        ui->Rebuild(CanvasUpdate::PreRender);
        return ui->Mesh().Vertices();
    }
    static std::shared_ptr<Texture> SomeTexture() { return std::make_shared<Texture>("t", 2, 2, std::vector<uint8_t>(16, 255)); }

    Handle<SceneObject> object;
    ParticleSystem* ps = nullptr;
    CUIParticleSystem* ui = nullptr;
};

// Corners in vertex order: lower left, upper left, upper right, lower right for an upright quad.
struct Corners {
    Vec2 q[4];
};

// Quad n takes vertices 4n to 4n + 3. Too few vertices end this helper only, not the test that
// called it, so callers check the size themselves.
void ExpectQuad(const std::vector<UiVertex>& v, size_t quad, const Corners& positions, const Corners& uvs,
                const char* what) {
    ASSERT_GE(v.size(), quad * 4 + 4) << what;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(glm::distance(Vec2(v[quad * 4 + k].position), positions.q[k]), 0.0f, 1e-5f) << what << " corner " << k;
        EXPECT_EQ(v[quad * 4 + k].position.z, 0.0f) << what;
        EXPECT_NEAR(glm::distance(v[quad * 4 + k].uv, uvs.q[k]), 0.0f, 1e-6f) << what << " uv " << k;
    }
}

TEST_F(UiParticleSystemTest, EachLiveParticleBecomesOneQuad) {
    const Corners wholeTexture{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    const Corners none{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    struct Case {
        const char* what;
        float rotation;
        ParticleRenderMode mode;
        ParticleSystem::Flipbook sheet;
        // The sheet is read at initialisation; switched on later, it has no frame and the UVs are
        // all 0.
        bool sheetAfterInit;
        float age;
        Corners positions, uvs;
    };
    // Rotation is clockwise: the corner at (-2, -2) from the centre goes to (-2, 2), which is (8,
    // 22). Stretching gives a length of 4 x 2 = 8 and starts at the centre, y 20 to 28. The whole
    // sheet has 8 frames: 0.6 x 8 = 4.8 picks frame 4, the first of row 1, with u 0 to 0.25 and v
    // 0.5 to 1. The single row reaches the same cell: 0.2 x 4 = 0.8, column 0.
    const Case cases[] = {
        {"billboard", 0, ParticleRenderMode::Billboard, {}, false, 0.0f,
         {{{8, 18}, {8, 22}, {12, 22}, {12, 18}}}, wholeTexture},
        {"rotated 90 degrees", 90, ParticleRenderMode::Billboard, {}, false, 0.0f,
         {{{8, 22}, {12, 22}, {12, 18}, {8, 18}}}, wholeTexture},
        {"stretched, length scale 2", 0, ParticleRenderMode::Stretch, {}, false, 0.0f,
         {{{8, 20}, {8, 28}, {12, 28}, {12, 20}}}, wholeTexture},
        {"4 x 2 sheet at 60 % of its life", 0, ParticleRenderMode::Billboard,
         {true, 4, 2, SheetAnimationType::WholeSheet, 0, 1}, false, 0.6f,
         {{{8, 18}, {8, 22}, {12, 22}, {12, 18}}}, {{{0, 0.5f}, {0, 1}, {0.25f, 1}, {0.25f, 0.5f}}}},
        {"single row 1 of a 4 x 2 sheet, two cycles", 0, ParticleRenderMode::Billboard,
         {true, 4, 2, SheetAnimationType::SingleRow, 1, 2}, false, 0.6f,  // progress 0.6 x 2, wrapped: 0.2
         {{{8, 18}, {8, 22}, {12, 22}, {12, 18}}}, {{{0, 0.5f}, {0, 1}, {0.25f, 1}, {0.25f, 0.5f}}}},
        {"sheet switched on after initialisation", 0, ParticleRenderMode::Billboard,
         {true, 4, 2, SheetAnimationType::SingleRow, 1, 1}, true, 0.6f,
         {{{8, 18}, {8, 22}, {12, 22}, {12, 18}}}, none},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        object = SceneObject::Create("Fx");
        ps = AddSystem(object);
        ps->main.startRotation = c.rotation;
        if (!c.sheetAfterInit) ps->flipbook = c.sheet;
        auto* renderer = object->AddComponent<ParticleSystemRenderer>();
        renderer->SetRenderMode(c.mode);
        renderer->SetLengthScale(2.0f);
        ui = object->AddComponent<CUIParticleSystem>();
        ui->particleTexture = SomeTexture();
        // Creation already initialised the component without a texture, so it is run again to take
        // up the one just set.
        ui->Initialize();
        if (c.sheetAfterInit) ps->flipbook = c.sheet;
        ps->Emit(1);
        // The lifetime is 1 s, so the age is also the progress through the sheet.
        ps->Simulate(c.age);
        const std::vector<UiVertex> v = Fill();
        ASSERT_EQ(v.size(), 4u) << c.what;
        ExpectQuad(v, 0, c.positions, c.uvs, c.what);
        EXPECT_EQ(v[0].color, (Rgba8{255, 255, 255, 255})) << c.what;
    }
}

TEST_F(UiParticleSystemTest, PositionsComeIntoLocalSpaceAndShapeScalingDividesByTheCanvasScale) {
    struct Case {
        const char* what;
        SimulationSpace space;
        ScalingMode scaling;
        Vec2 referenceResolution;  // 0: no canvas above
        Vec2 centre;
    };
    // On a canvas of scale 2, (10, 20) becomes (5, 10). An infinite reference resolution gives
    // scale 0, which must not be divided by, so the position stays. In world space the particle
    // lies at (100 + 2 x 10, 50 + 2 x 20) = (120, 90) and has to come back as (10, 20).
    const Case cases[] = {
        {"local", SimulationSpace::Local, ScalingMode::Local, {540, 960}, {10, 20}},
        {"shape scaling on a canvas of scale 2", SimulationSpace::Local, ScalingMode::Shape, {540, 960}, {5, 10}},
        {"shape scaling without a canvas", SimulationSpace::Local, ScalingMode::Shape, {0, 0}, {10, 20}},
        {"shape scaling on a canvas of scale 0", SimulationSpace::Local, ScalingMode::Shape,
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}, {10, 20}},
        {"world, converted into the object's space", SimulationSpace::World, ScalingMode::Local, {0, 0}, {10, 20}},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        Handle<SceneObject> canvas = SceneObject::Create("Canvas");
        if (c.referenceResolution.x > 0) {
            canvas->AddComponent<Canvas>();
            canvas->AddComponent<CanvasScaler>()->referenceResolution = c.referenceResolution;
        }
        Make(canvas);
        object->SetLocalPosition(Vec3(100, 50, 0));
        object->SetLocalScale(Vec3(2.0f));  // world positions come back into this scaled space
        ps->main.simulationSpace = c.space;
        ps->main.scalingMode = c.scaling;  // after the initialisation, which sets local
        ps->Emit(1);
        const std::vector<UiVertex> v = Fill();
        ASSERT_EQ(v.size(), 4u) << c.what;
        // Two opposite corners give the centre whatever size the quad has, so only the position is
        // tested.
        const Vec2 centre = (Vec2(v[0].position) + Vec2(v[2].position)) * 0.5f;
        EXPECT_NEAR(glm::distance(centre, c.centre), 0.0f, 1e-4f) << c.what;
    }
}

TEST_F(UiParticleSystemTest, InitialisationTakesOverTheRendererAndTheTexture) {
    Make();
    ParticleSystemRenderer* renderer = object->FindComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr) << "a renderer is added when the object has none";
    ASSERT_NE(renderer->MaterialForDrawing(), nullptr);
    EXPECT_EQ(renderer->MaterialForDrawing()->GetShader().Name(), "UI/Particles/Hidden");
    EXPECT_EQ(ps->main.scalingMode, ScalingMode::Local);
    EXPECT_TRUE(ui->Enabled());
    EXPECT_EQ(ui->MainTexture(), nullptr);
    ps->Emit(1);
    std::vector<UiVertex> v = Fill();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[2].uv, Vec2(0, 0)) << "no texture and no sprite: the UV rectangle is 0";

    // The renderer's material gives its texture only when none is set.
    struct Case {
        bool ownTexture;
        bool editing;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        Engine::Reset();
        Application::Current().SetPlaying(!c.editing);
        object = SceneObject::Create("Fx");
        object->SetSwitchedOn(false);  // everything is set before the creation step runs
        ps = AddSystem(object);
        auto* r = object->AddComponent<ParticleSystemRenderer>();
        MaterialPtr shared = Material::Create(Shaders::kParticles);
        // Two textures with equal contents but different addresses, so the pointer comparison
        // below tells which one was taken.
        std::shared_ptr<Texture> fromMaterial = SomeTexture(), own = SomeTexture();
        shared->SetMainTexture(fromMaterial);
        r->SetSharedMaterial(shared);
        ui = object->AddComponent<CUIParticleSystem>();
        if (c.ownTexture) ui->particleTexture = own;
        object->SetSwitchedOn(true);
        EXPECT_EQ(ui->MainTexture(), c.ownTexture ? TexturePtr(own) : TexturePtr(fromMaterial));
        EXPECT_EQ(r->MaterialForDrawing()->GetShader().Name(), c.editing ? "Particles/Alpha Blended" : "UI/Particles/Hidden")
            << "an edited scene keeps the renderer's material";
    }

    Engine::Reset();
    object = SceneObject::Create("Sprite");
    ps = AddSystem(object);
    ps->main.playOnAwake = false;
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = std::make_shared<Texture>("sheet", 8, 4, std::vector<uint8_t>(8 * 4 * 4, 255));
    sprite->rect = {2, 0, 4, 2};
    // Switching off before the component is added holds back its creation step until the sprite is
    // set.
    object->SetSwitchedOn(false);
    ui = object->AddComponent<CUIParticleSystem>();
    ui->particleSprite = sprite;
    object->SetSwitchedOn(true);  // created now, with the sprite set
    EXPECT_EQ(ui->MainTexture(), sprite->texture);
    ps->Emit(1);
    v = Fill();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].uv, Vec2(sprite->OuterUv().x, sprite->OuterUv().y));
    EXPECT_EQ(v[2].uv, Vec2(sprite->OuterUv().z, sprite->OuterUv().w));
}

TEST_F(UiParticleSystemTest, WithoutAParticleSystemTheComponentDisablesItselfAndDrawsNothing) {
    object = SceneObject::Create("Bare");
    ui = object->AddComponent<CUIParticleSystem>();
    EXPECT_FALSE(ui->Enabled());
    EXPECT_FALSE(ui->Initialize());
    Engine::Current().StepFrames(2, 1.0f / 60);
    EXPECT_TRUE(ui->Mesh().Empty());
}

TEST_F(UiParticleSystemTest, EveryFrameStepsTheSystemInUnscaledTimeAndRefillsTheMesh) {
    Make();
    ps->main.playOnAwake = true;
    // Longer than the test runs, so no particle dies and the count depends on rate and maximum
    // only: 30 x 0.6 = 18, held at 8.
    ps->main.startLifetime = 10.0f;
    ps->emission.rateOverTime = 30.0f;
    ps->Play();
    Engine::Current().SetTimeScale(0.0f);
    Engine::Current().StepFrames(6, 0.1f);  // 0.6 s of unscaled time; the game clock stands still
    EXPECT_NEAR(ps->Time(), 0.6f, 1e-5f);
    EXPECT_EQ(ps->ParticleCount(), 8) << "18 emitted, the maximum is 8";
    EXPECT_EQ(ui->Mesh().QuadCount(), 8u);

    Application::Current().SetPlaying(false);  // an edited scene: no steps
    Engine::Current().StepFrames(3, 0.1f);
    EXPECT_NEAR(ps->Time(), 0.6f, 1e-5f);

    Application::Current().SetPlaying(true);
    object->SetSwitchedOn(false);
    ui->SetVerticesDirty();
    ui->Rebuild(CanvasUpdate::PreRender);
    EXPECT_TRUE(ui->Mesh().Empty()) << "an inactive object has an empty mesh";
}

TEST_F(UiParticleSystemTest, AParticleWithoutALifetimeShowsTheFirstFrame) {
    Make();
    ps->flipbook = {true, 4, 2, SheetAnimationType::WholeSheet, 0, 1};
    // The sheet was set after Make had initialised the component, so it counts only after another
    // initialisation.
    ui->Initialize();
    Particle timeless;
    timeless.position = Vec3(10, 20, 0);
    timeless.size = 4.0f;
    timeless.startLifetime = 0.0f;  // progress 0, not 1 - 1 / 0
    timeless.remainingLifetime = 1.0f;
    // The particle is put in directly, as an emitted one would take its lifetime from main.
    // Progress 0 picks frame 0: row 0, column 0, u 0 to 0.25 and v 0 to 0.5.
    ps->SetParticles({&timeless, 1});
    const std::vector<UiVertex> v = Fill();
    ASSERT_EQ(v.size(), 4u);
    ExpectQuad(v, 0, {{{8, 18}, {8, 22}, {12, 22}, {12, 18}}}, {{{0, 0}, {0, 0.5f}, {0.25f, 0.5f}, {0.25f, 0}}},
               "no lifetime");
}

TEST_F(UiParticleSystemTest, TheCopyStopsAtTheBufferWhenTheMaximumRisesLater) {
    Make();  // buffer of 8
    // The buffer keeps its 8 places though 20 particles live, so 12 go undrawn. After Clear no old
    // quad may remain.
    ps->main.maxParticles = 20;
    ps->Emit(20);
    EXPECT_EQ(ps->ParticleCount(), 20);
    EXPECT_EQ(Fill().size(), 8u * 4);
    ps->Clear();
    EXPECT_TRUE(Fill().empty());
}

// The largest maximum page data can give: the buffer follows the live particles (made whole at
// initialisation it was a hundred gigabytes; found by fuzzing).
TEST_F(UiParticleSystemTest, AHugeMaximumCostsOnlyTheParticlesThatLive) {
    object = SceneObject::Create("Fx");
    ps = AddSystem(object);
    // Set before the component is added, so its initialisation sees the huge maximum.
    ps->main.maxParticles = std::numeric_limits<int32_t>::max();
    ui = object->AddComponent<CUIParticleSystem>();
    ps->Emit(3);
    EXPECT_EQ(Fill().size(), 3u * 4);
    // 3 + 5 = 8 live particles: the buffer has to grow after the first fill.
    ps->Emit(5);
    EXPECT_EQ(Fill().size(), 8u * 4);
}

}  // namespace
