/*
 * Exercises the particle simulation without drawing: emission, bursts, ageing, shapes, spaces,
 * caps, scene data and the quads handed to the renderer. Most tests take a seeded system from the
 * fixture, change its settings, then advance it with Simulate or through engine frames and look at
 * the surviving particles. Tests that need an exact number of particles first call Stop and then
 * Emit, as a stopped system still ages its particles but adds none of its own. Expected values are
 * worked out by hand from the settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    // A seeded, playing system emitting 10 per second of 5 s particles, with no bursts.
    ParticleSystem* Make(const char* name = "Fx") {
        auto object = SceneObject::Create(name);
        auto* ps = object->AddComponent<ParticleSystem>();
        // With the seed taken from the object's id, two systems would draw different random
        // values. A fixed seed is what allows the coarse and the fine run to be compared particle
        // by particle.
        ps->seedFromObjectId = false;
        ps->randomSeed = 7;
        ps->main.startSpeed = FloatRange(1.0f, 3.0f);
        ps->main.startSize = FloatRange(0.5f, 2.0f);
        return ps;
    }
    static std::vector<Particle> Copy(const ParticleSystem& ps) {
        // GetParticles fills at most the buffer's size and returns how many it wrote, so the
        // buffer is sized first and trimmed to that number afterwards.
        std::vector<Particle> out(size_t(ps.ParticleCount()));
        out.resize(size_t(ps.GetParticles(out)));
        return out;
    }
};

void ExpectSameParticles(const std::vector<Particle>& a, const std::vector<Particle>& b, float tolerance) {
    // Particles are compared by index, so both runs must also store them in the same order. A
    // failed size check leaves this helper before the loop can read past the shorter list, but it
    // does not end the calling test.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(glm::distance(a[i].position, b[i].position), 0.0f, tolerance) << "particle " << i;
        EXPECT_NEAR(glm::distance(a[i].velocity, b[i].velocity), 0.0f, tolerance) << "particle " << i;
        EXPECT_NEAR(a[i].remainingLifetime, b[i].remainingLifetime, tolerance) << "particle " << i;
        EXPECT_EQ(a[i].startColor, b[i].startColor);
    }
}

TEST_F(ParticleSystemTest, OneLongStepEqualsManyShortOnesAndARestartRepeatsTheRun) {
    ParticleSystem* coarse = Make();
    ParticleSystem* fine = Make();
    for (ParticleSystem* ps : {coarse, fine}) {
        ps->main.gravityModifier = 2.0f;
        ps->main.startLifetime = FloatRange(2.0f, 3.0f);
        ps->emission.rateOverTime = 25.0f;
    }
    // The third argument restarts the run from time 0. In 1.5 s at 25 per second 37.5 particles
    // fall due, and the half one is not emitted yet.
    coarse->Simulate(1.5f, false, true);
    // A restart with a step of no length only puts the system at time 0. The 90 steps that follow
    // must leave the restart flag out, or each would begin again.
    fine->Simulate(0.0f, false, true);
    for (int i = 0; i < 90; ++i) fine->Simulate(1.5f / 90);
    EXPECT_EQ(coarse->ParticleCount(), 37);  // 25 per second for 1.5 s, none old enough to die
    // The tolerance covers the rounding that 90 small steps add up. The comparison after the
    // second restart allows none, because it repeats the very same single step.
    ExpectSameParticles(Copy(*coarse), Copy(*fine), 2e-3f);

    const std::vector<Particle> first = Copy(*coarse);
    // Moves the system on, so that the restart has later particles and a later random state to
    // undo.
    coarse->Simulate(0.7f);
    coarse->Simulate(1.5f, false, true);
    ExpectSameParticles(first, Copy(*coarse), 0.0f);
}

TEST_F(ParticleSystemTest, BurstsAndLoopsFireAtTheirTimes) {
    struct Case {
        const char* what;
        bool looping;
        ParticleSystem::Burst burst;
        float seconds;
        int alive;
        bool playing;
    };
    // A burst is written as time, count, cycles and interval. {0.5, 5, 3, 0.1} fires 5 particles
    // at 0.5, 0.6 and 0.7 s, so two cycles have passed at 0.65 s and 10 are alive. With a loop of
    // 1 s, a burst of 4 at time 0 fires at 0, 1 and 2 s, which gives 12 by 2.5 s. In the last case
    // the second cycle would come at 1.05 s, past the duration of 1, so only one particle is made.
    const Case cases[] = {
        {"before the burst", false, {0.5f, 5, 3, 0.1f}, 0.45f, 0, true},
        {"within its cycles", false, {0.5f, 5, 3, 0.1f}, 0.65f, 10, true},
        {"after all cycles", false, {0.5f, 5, 3, 0.1f}, 0.95f, 15, true},
        {"burst at 0 without a loop", false, {0.0f, 4, 1, 0.01f}, 2.5f, 4, false},
        {"burst at 0 each loop", true, {0.0f, 4, 1, 0.01f}, 2.5f, 12, true},
        {"cycles past the duration never fire", false, {0.95f, 1, 10, 0.1f}, 3.0f, 1, false},
    };
    for (const Case& c : cases) {
        ParticleSystem* ps = Make();
        ps->main.duration = 1.0f;
        ps->main.looping = c.looping;
        // Longer than the longest run of 3 s, so nothing dies and the count equals the number
        // emitted. It also keeps IsAlive true in the cases where playing has already ended.
        ps->main.startLifetime = 10.0f;
        ps->emission.rateOverTime = 0.0f;
        ps->emission.bursts = {c.burst};
        ps->Simulate(c.seconds, false, true);
        EXPECT_EQ(ps->ParticleCount(), c.alive) << c.what;
        EXPECT_EQ(ps->IsPlaying(), c.playing) << c.what;
        EXPECT_TRUE(ps->IsAlive()) << c.what;
    }
}

TEST_F(ParticleSystemTest, ParticlesLiveTheirLifetimeUnderGravityAndModulesShapeThem) {
    ParticleSystem* ps = Make();
    ps->main.startLifetime = 2.0f;
    ps->main.startSpeed = 0.0f;
    ps->main.startSize = 10.0f;
    ps->main.gravityModifier = 1.0f;
    ps->main.startColor = Color{1.0f, 0.5f, 1.0f, 1.0f};
    // The size falls from full to nothing over the particle's life. After 1 s of 2 s the factor is
    // 0.5, and 10 becomes 5.
    ps->sizeByAge = {true, Curve{{{0.0f, 1.0f}, {1.0f, 0.0f}}}};
    // The gradient multiplies the start colour: at half life alpha is 0.5, or 127.5 of 255,
    // rounded to 128. Green stays at its starting 0.5 and rounds the same way.
    ps->colorByAge = {true, Gradient{{{0.0f, Color{1, 1, 1, 1}}, {1.0f, Color{1, 1, 1, 0}}}}};
    ps->emission.rateOverTime = 0.0f;
    // Without a shape the particle starts at the object's origin, so its position shows the fall
    // alone.
    ps->shape.enabled = false;
    ps->Stop();
    ps->Emit(1);
    ps->Simulate(1.0f);
    ASSERT_EQ(ps->ParticleCount(), 1);
    const Particle p = ps->Particles()[0];
    // The exact fall of half g t squared, 4.905 after 1 s. Adding velocity times the whole step
    // would give 0 or 9.81, depending on the order.
    EXPECT_NEAR(p.position.y, -0.5f * 9.81f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -9.81f, 1e-4f);
    EXPECT_FLOAT_EQ(p.remainingLifetime, 1.0f);
    EXPECT_FLOAT_EQ(p.size, 5.0f);
    EXPECT_EQ(p.color, (Rgba8{255, 128, 255, 128}));
    // This brings the age to exactly the lifetime of 2 s, at which the particle is already gone.
    ps->Simulate(1.0f);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, ShapesPlaceAndAimTheirParticles) {
    struct Case {
        EmitterShape type;
        float thickness;
        // A plain function pointer, so the checks can capture nothing. The radius 2 and the box
        // size they contain must match what the loop below sets.
        bool (*ok)(const Particle&);
    };
    const Case cases[] = {
        {EmitterShape::Circle, 0.0f,
         [](const Particle& p) {
             // With thickness 0 the particles start on the rim itself, at distance 2 from the
             // centre. Position divided by 2 is then the unit vector outwards, which the direction
             // of flight must equal.
             return std::abs(glm::length(p.position) - 2.0f) < 1e-4f && p.position.z == 0.0f &&
                    glm::length(glm::normalize(p.velocity) - p.position / 2.0f) < 1e-4f;
         }},
        {EmitterShape::Sphere, 0.0f,
         [](const Particle& p) {
             return std::abs(glm::length(p.position) - 2.0f) < 1e-4f &&
                    glm::length(glm::normalize(p.velocity) - p.position / 2.0f) < 1e-4f;
         }},
        {EmitterShape::Sphere, 1.0f, [](const Particle& p) { return glm::length(p.position) <= 2.0f + 1e-4f; }},
        {EmitterShape::Box, 1.0f,
         [](const Particle& p) {
             // Half of the box size (1, 2, 3) on each side of the centre. The direction is the
             // same everywhere in the box, straight along +Z.
             return std::abs(p.position.x) <= 0.5f && std::abs(p.position.y) <= 1.0f && std::abs(p.position.z) <= 1.5f &&
                    glm::distance(glm::normalize(p.velocity), Vec3(0, 0, 1)) < 1e-6f;
         }},
        {EmitterShape::Cone, 1.0f,  // 25 degrees at the rim of a radius-2 disc
         [](const Particle& p) {
             // The tilt away from +Z grows evenly with the distance from the axis: 0 in the
             // middle, 12.5 degrees at distance 1 and 25 at the rim. The angle is not set in this
             // test, so 25 is the default.
             const float tilt = glm::degrees(std::atan2(glm::length(Vec2(p.velocity)), p.velocity.z));
             return p.position.z == 0.0f && glm::length(p.position) <= 2.0f + 1e-4f &&
                    std::abs(tilt - 25.0f * glm::length(p.position) / 2.0f) < 1e-3f;
         }},
    };
    for (const Case& c : cases) {
        ParticleSystem* ps = Make();
        ps->shape.type = c.type;
        ps->shape.radius = 2.0f;
        ps->shape.radiusThickness = c.thickness;
        ps->shape.boxSize = Vec3(1, 2, 3);
        ps->Stop();
        // The particles are examined before any step, so these are their starting positions. The
        // fixture's speeds of 1 to 3 keep the normalised velocities clear of a zero vector.
        ps->Emit(50);
        ASSERT_EQ(ps->ParticleCount(), 50);
        for (const Particle& p : ps->Particles()) EXPECT_TRUE(c.ok(p)) << int(c.type) << " at " << p.position.x;
    }
}

TEST_F(ParticleSystemTest, SimulationSpaceDecidesWherePositionsAreKept) {
    struct Case {
        SimulationSpace space;
        Vec3 expected;
    };
    // The particle travels one unit along the object's +Z in 1 s. Local space keeps just that,
    // without the object's position or turn. World space applies both. Custom space gives the
    // world position as seen from an object at x = 10, hence 90 instead of 100.
    const Case cases[] = {
        {SimulationSpace::Local, Vec3(0, 0, 1)},
        {SimulationSpace::World, Vec3(100, 50, 0) + Vec3(0, -1, 0)},  // turned 90 degrees about X: +Z points down
        {SimulationSpace::Custom, Vec3(90, 50, 0) + Vec3(0, -1, 0)},
    };
    auto custom = SceneObject::Create("Space");
    custom->SetPosition(Vec3(10, 0, 0));
    for (const Case& c : cases) {
        ParticleSystem* ps = Make();
        ps->Object().SetPosition(Vec3(100, 50, 0));
        ps->Object().SetAngles(Vec3(90, 0, 0));
        ps->main.simulationSpace = c.space;
        ps->main.customSimulationSpace = custom;
        ps->main.startSpeed = 1.0f;
        ps->shape.enabled = false;
        ps->Stop();
        ps->Emit(1);
        ps->Simulate(1.0f);
        const Vec3 at = ps->Particles()[0].position;
        EXPECT_NEAR(glm::distance(at, c.expected), 0.0f, 1e-3f) << int(c.space);
    }
}

TEST_F(ParticleSystemTest, TheMaximumCapsTheSystemAndTheCopyCapsAtTheBuffer) {
    ParticleSystem* ps = Make();
    ps->main.maxParticles = 20;
    ps->Stop();
    ps->Emit(30);
    EXPECT_EQ(ps->ParticleCount(), 20);
    // The request has to end when the room runs out; counting through all of it would take two
    // billion rounds.
    ps->Emit(std::numeric_limits<int>::max());  // a full system stops at once
    EXPECT_EQ(ps->ParticleCount(), 20);
    std::vector<Particle> small(8);
    EXPECT_EQ(ps->GetParticles(small), 8);
    // Thirty copies of one particle, ten more than there is room for.
    ps->SetParticles(std::vector<Particle>(30, ps->Particles()[0]));
    EXPECT_EQ(ps->ParticleCount(), 20) << "placed particles stop at the maximum too";
    ps->main.maxParticles = 5;  // lowered while full: the next step keeps the oldest five
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    // Extreme settings stay within the room and take no time: a huge rate, endless cycles.
    ps->Clear();
    // The system was stopped at the start of this test. Unless it plays again, the rate and the
    // burst below would emit nothing and the cap would go untested.
    ps->Play();
    ps->emission.rateOverTime = 1e30f;
    ps->main.duration = 1e30f;
    ps->emission.bursts = {{0.0f, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0.0001f}};
    ps->Simulate(0.5f);
    // The second step starts with the system full and with whatever the first could not emit still
    // due, so a backlog must not overflow or take time either.
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    // Half a second of the largest float is still finite, while infinity stays infinite, and
    // arithmetic on it can give NaN. The count could look right even so, which is why the
    // lifetimes are tested too.
    for (const float rate : {std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()}) {
        ps->Clear();
        ps->emission.rateOverTime = rate;
        ps->Simulate(0.5f);
        ps->Simulate(0.5f);
        EXPECT_EQ(ps->ParticleCount(), 5) << rate;
        for (const Particle& p : ps->Particles()) EXPECT_TRUE(std::isfinite(p.remainingLifetime)) << rate;
    }
    // A negative maximum acts as 0: the next step drops the particles that are left, and Emit adds
    // none.
    ps->main.maxParticles = -3;
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 0);
    ps->Emit(1);
    EXPECT_EQ(ps->ParticleCount(), 0);
}

// One long step past a burst of the largest count: its particles would be gone by the step's
// end, so none is made (each was made and dropped: two billion of them, found by fuzzing); a
// cycle within a lifetime of the end still fires.
TEST_F(ParticleSystemTest, BurstsALifetimeBeforeTheStepsEndMakeNothing) {
    ParticleSystem* ps = Make();
    ps->main.duration = 10.0f;
    ps->main.looping = false;
    // The cap is lifted out of the way, so that it cannot be what holds the count down.
    ps->main.maxParticles = std::numeric_limits<int>::max();
    ps->main.startLifetime = FloatRange(0.5f, 1.0f);
    ps->emission.rateOverTime = 0.0f;
    // The step ends at 5.5 s and no particle lives longer than 1 s. The huge burst at 0 s would be
    // 5.5 s old. The second burst fires at 4.5 s, exactly 1 s before the end and so too early, and
    // again at 5.1 s. Those three are 0.4 s old, below even the shortest lifetime of 0.5 s, so
    // they survive whatever lifetime was drawn.
    ps->emission.bursts = {{0.0f, std::numeric_limits<int>::max(), 1, 0.01f}, {4.5f, 3, 2, 0.6f}};
    ps->Simulate(5.5f, false, true);
    EXPECT_EQ(ps->ParticleCount(), 3) << "only the second burst's second cycle, 0.4 s old";
}

TEST_F(ParticleSystemTest, PlayingSystemsStepThemselvesUntilSimulateTakesOver) {
    ParticleSystem* ps = Make();  // plays on awake
    ps->main.startLifetime = 10.0f;
    // The scale stays in force for the rest of the test, so each later frame of 0.2 s is worth 0.1
    // s to a system that steps itself.
    Engine::Current().SetTimeScale(0.5f);
    Engine::Current().StepFrames(10, 0.2f);  // 10 per second for 1 s of scaled time
    EXPECT_EQ(ps->ParticleCount(), 10);
    EXPECT_FLOAT_EQ(ps->Time(), 1.0f);

    // Stands in for a script that advances the system by hand. Simulate pauses the system, so the
    // engine's own stepping does not add to it: five frames bring 0.5 s, where both together would
    // bring 1.0 s and end at 2.0.
    struct Driver : Component {
        ParticleSystem* ps = nullptr;
        void OnUpdate() override { ps->Simulate(0.1f); }
    };
    ps->Object().AddComponent<Driver>()->ps = ps;
    Engine::Current().StepFrames(5, 0.2f);  // only the driver's 0.1 s a frame
    EXPECT_NEAR(ps->Time(), 1.5f, 1e-5f);
    EXPECT_TRUE(ps->IsPaused());

    // With the driver off nothing calls Simulate, and the pause it caused lasts until Play.
    ps->Object().FindComponent<Driver>()->SetEnabled(false);
    Engine::Current().StepFrames(5, 0.2f);  // paused: nothing moves
    EXPECT_NEAR(ps->Time(), 1.5f, 1e-5f);
    // Play resumes from 1.5 s instead of starting over, so one scaled frame leads to 1.6.
    ps->Play();
    Engine::Current().Step(0.2f);
    EXPECT_NEAR(ps->Time(), 1.6f, 1e-5f);
}

TEST_F(ParticleSystemTest, TheRendererGetsWorldQuadsWithSheetFrames) {
    ParticleSystem* ps = Make();
    ps->Object().SetPosition(Vec3(10, 0, 0));
    ps->main.startLifetime = 1.0f;
    ps->main.startSpeed = 3.0f;
    ps->main.startSize = 2.0f;
    ps->shape.enabled = false;  // from the origin along +Z
    // Four columns by two rows are eight frames, shown once over the life. At 0.6 of it, 0.6 x 8 =
    // 4.8 selects frame 4, the first of the second row: u from 0 to 0.25 and v from 0.5 to 1.
    ps->flipbook = {true, 4, 2, SheetAnimationType::WholeSheet, 0, 1};
    ps->Stop();
    ps->Emit(1);
    ps->Simulate(0.6f);  // 60 % of its life: frame 4 of 8
    ParticleSystemRenderer* renderer = ps->Object().AddComponent<ParticleSystemRenderer>();
    VertexBuffer quads;
    ps->AppendParticleQuads(*renderer, quads);
    ASSERT_EQ(quads.QuadCount(), 1u);
    const std::vector<UiVertex>& v = quads.Vertices();
    // Size 2 reaches 1 to each side of x = 10 and y = 0, and 0.6 s at speed 3 gives z = 1.8.
    // Vertex 0 is the lower left corner and vertex 2 the upper right.
    EXPECT_NEAR(glm::distance(v[0].position, Vec3(9, -1, 1.8f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(v[2].position, Vec3(11, 1, 1.8f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(v[0].uv, Vec2(0.0f, 0.5f)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(v[2].uv, Vec2(0.25f, 1.0f)), 0.0f, 1e-6f);

    // The argument also removes the living particles, so that the next Emit leaves exactly one to
    // draw.
    ps->Stop(true);
    ps->flipbook.enabled = false;
    ps->main.simulationSpace = SimulationSpace::World;
    ps->shape.enabled = true;
    ps->shape.type = EmitterShape::Box;
    // A box of no size starts the particle exactly at the object's position while still giving it
    // a direction through the shape's rotation.
    ps->shape.boxSize = Vec3(0.0f);
    ps->shape.rotation = Vec3(-90, 0, 0);  // +Z of the shape points up
    ps->Emit(1);
    renderer->SetRenderMode(ParticleRenderMode::Stretch);
    renderer->SetLengthScale(2.0f);
    // AppendParticleQuads adds to what the buffer holds; without this the earlier quad would be
    // counted again.
    quads.Clear();
    ps->AppendParticleQuads(*renderer, quads);  // 2 wide, 4 long, behind the particle
    ASSERT_EQ(quads.QuadCount(), 1u);
    // No step ran since Emit, so the particle is still at (10, 0, 0), which is the middle of the
    // leading edge. Flying up, it trails its length of size 2 times length scale 2 down to y = -4.
    const Vec3 expected[4] = {{9, -4, 0}, {9, 0, 0}, {11, 0, 0}, {11, -4, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(glm::distance(quads.Vertices()[size_t(i)].position, expected[i]), 0.0f, 1e-5f) << i;
    EXPECT_EQ(quads.Vertices()[2].uv, Vec2(1.0f, 1.0f));
}

TEST_F(ParticleSystemTest, SceneDataReadsEverySettingAndClonesCopySettingsOnly) {
    LogCapture log;
    auto data = SceneData::Parse(R"({"objects":[{"name":"Coins","components":[{"type":"ParticleSystem",
        "duration": 2, "looping": false, "playOnAwake": false, "startLifetime": [0.5, 1], "startSpeed": 200,
        "startSize": [10, 20], "startRotation": [0, 360], "startColor": {"min": [1, 0, 0, 1], "max": [1, 1, 0, 1]},
        "gravityModifier": 50, "simulationSpace": "world", "scalingMode": "shape", "maxParticles": 64,
        "randomSeed": 9,
        "emission": {"rateOverTime": 0, "bursts": [{"time": 0.25, "count": 12, "cycles": 2, "interval": 0.5}]},
        "shape": {"type": "circle", "radius": 30, "radiusThickness": 0, "arc": 180, "rotation": [0, 0, 90]},
        "colorByAge": {"gradient": [{"time": 1, "color": [1, 1, 1, 0]}, {"time": 0, "color": [1, 1, 1, 1]}]},
        "sizeByAge": {"curve": [{"time": 0, "value": 1}, {"time": 1, "value": 0.5}]},
        "flipbook": {"enabled": true, "tilesX": 4, "tilesY": 2, "animation": "singleRow",
                                  "rowIndex": 1, "cycleCount": 3}}]}]})");
    auto object = data.Build()[0];
    const ParticleSystem& ps = *object->FindComponent<ParticleSystem>();
    // Warnings are raised for values that cannot be used, so an empty list shows that the names
    // and ranges above were accepted as written.
    EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
    EXPECT_FLOAT_EQ(ps.main.duration, 2.0f);
    EXPECT_FALSE(ps.main.looping);
    EXPECT_FALSE(ps.IsPlaying());
    // An array of two numbers becomes a random range, while a single number gives a fixed value,
    // which is then found in max.
    EXPECT_TRUE(ps.main.startLifetime.random);
    EXPECT_FLOAT_EQ(ps.main.startLifetime.max, 1.0f);
    EXPECT_FLOAT_EQ(ps.main.startSpeed.max, 200.0f);
    EXPECT_FALSE(ps.main.startSpeed.random);
    EXPECT_EQ(ps.main.startColor.min, (Color{1, 0, 0, 1}));
    EXPECT_EQ(ps.main.simulationSpace, SimulationSpace::World);
    EXPECT_EQ(ps.main.scalingMode, ScalingMode::Shape);
    EXPECT_EQ(ps.main.maxParticles, 64);
    // Naming a randomSeed in the data also switches off the seed taken from the object.
    EXPECT_FALSE(ps.seedFromObjectId);
    EXPECT_EQ(ps.randomSeed, 9u);
    ASSERT_EQ(ps.emission.bursts.size(), 1u);
    EXPECT_EQ(ps.emission.bursts[0].count, 12);
    EXPECT_EQ(ps.shape.type, EmitterShape::Circle);
    EXPECT_FLOAT_EQ(ps.shape.arc, 180.0f);
    EXPECT_TRUE(ps.colorByAge.enabled);
    EXPECT_FLOAT_EQ(ps.colorByAge.gradient.Evaluate(0.5f).a, 0.5f);  // keys sorted by time
    // Halfway between 1 and 0.5.
    EXPECT_FLOAT_EQ(ps.sizeByAge.curve.Evaluate(0.5f), 0.75f);
    EXPECT_TRUE(ps.flipbook.enabled);
    EXPECT_EQ(ps.flipbook.animation, SheetAnimationType::SingleRow);
    EXPECT_EQ(ps.flipbook.rowIndex, 1);
    EXPECT_EQ(ps.flipbook.cycleCount, 3);

    // Gives the original living particles before it is cloned; without them an empty clone would
    // prove nothing.
    object->FindComponent<ParticleSystem>()->Emit(3);
    auto clone = SceneObject::Clone(object);
    const ParticleSystem& copy = *clone->FindComponent<ParticleSystem>();
    EXPECT_EQ(copy.ParticleCount(), 0);
    EXPECT_EQ(copy.emission.bursts.size(), 1u);
    EXPECT_EQ(copy.flipbook.tilesX, 4);
}

TEST_F(ParticleSystemTest, OutOfRangeSettingsAreClampedWithOneWarningEach) {
    LogCapture log;
    auto data = SceneData::Parse(R"({"objects":[{"name":"Bad","components":[{"type":"ParticleSystem",
        "maxParticles": -5, "startLifetime": -1, "startSize": [-2, 3], "scalingMode": "sideways",
        "emission": {"rateOverTime": 1e66, "bursts": [{"count": -4}]},
        "flipbook": {"tilesX": 0, "tilesY": 2, "rowIndex": 7}}]}]})");
    const ParticleSystem& ps = *data.Build()[0]->FindComponent<ParticleSystem>();
    // The order is that in which the settings are read, not that of the text: maxParticles is
    // written first but reported fourth. Only the bad entry of a pair is named, as with
    // startSize[0]. The limit for rowIndex depends on tilesY: two rows allow 0 and 1, so 7 becomes
    // 1.
    EXPECT_EQ(log.Messages(LogLevel::Warning), (std::vector<std::string>{
        "ParticleSystem on Bad: startLifetime -1 is out of range, clamped to 0",
        "ParticleSystem on Bad: startSize[0] -2 is out of range, clamped to 0",
        "ParticleSystem on Bad: scalingMode \"sideways\" is unknown, using local",
        "ParticleSystem on Bad: maxParticles -5 is out of range, clamped to 0",
        "ParticleSystem on Bad: emission.rateOverTime 1e+66 is out of range, clamped to 3.4028234663852886e+38",
        "ParticleSystem on Bad: emission.bursts[0].count -4 is out of range, clamped to 0",
        "ParticleSystem on Bad: flipbook.tilesX 0 is out of range, clamped to 1",
        "ParticleSystem on Bad: flipbook.rowIndex 7 is out of range, clamped to 1",
    }));
    EXPECT_EQ(ps.main.maxParticles, 0);
    EXPECT_FLOAT_EQ(ps.main.startLifetime.max, 0.0f);
    EXPECT_FLOAT_EQ(ps.main.startSize.min, 0.0f);
    EXPECT_EQ(ps.main.scalingMode, ScalingMode::Local);
    EXPECT_EQ(ps.emission.rateOverTime.max, std::numeric_limits<float>::max());
    EXPECT_EQ(ps.emission.bursts[0].count, 0);
    EXPECT_EQ(ps.flipbook.tilesX, 1);
    EXPECT_EQ(ps.flipbook.rowIndex, 1);

    // Drops the warnings about the first object, as the next comparison expects a single line.
    log.Clear();
    auto big = SceneData::Parse(R"({"objects":[{"name":"Big","components":[{"type":"ParticleSystem",
        "maxParticles": 3000000000}]}]})");
    // The number is above the largest 32-bit int, 2147483647. It has to be clamped before it is
    // narrowed: wrapped around it would be negative and end up as 0 instead of 100000.
    EXPECT_EQ(big.Build()[0]->FindComponent<ParticleSystem>()->main.maxParticles, 100000);
    EXPECT_EQ(log.Messages(LogLevel::Warning), (std::vector<std::string>{
        "ParticleSystem on Big: maxParticles 3000000000 is out of range, clamped to 100000"}));
}

}  // namespace
