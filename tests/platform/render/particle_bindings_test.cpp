/*
 * Runs a Lua chunk against a particle system attached to a scene object, checking that a script
 * can find the component, emit, play, simulate and stop it, and read the matching state after each
 * step.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/lua/ScriptRef.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

TEST(ParticleBindingsTest, ScriptsFindASystemOnItsObjectAndDriveIt) {
    LuaEnvironmentPtr env = LuaEnvironment::Create();
    auto object = SceneObject::Create("Coins");
    auto* ps = object->AddComponent<ParticleSystem>();
    // Together with Stop this makes the system idle and empty, which the chunk's first assert
    // demands.
    ps->main.playOnAwake = false;
    ps->Stop();
    ScriptTable::Globals(*env).Set("obj", object);
    LuaResult r = env->RunChunk(R"(
        local ps = obj:FindComponent('ParticleSystem')
        assert(not ps.isPlaying and ps.particleCount == 0)
        ps:Emit(12)
        assert(ps.particleCount == 12 and ps.isAlive)
        ps:Play()
        assert(ps.isPlaying and ps.isEmitting)
        ps:Simulate(0.5)
        assert(ps.isPaused and math.abs(ps.time - 0.5) < 1e-6)
        ps:Stop(true)
        assert(ps.particleCount == 0 and not ps.isAlive)
    )", "chunk");
    // A failed assert in the chunk does not stop the test by itself; it arrives here as a false
    // result with its description.
    EXPECT_TRUE(r) << r.Describe();
    env->Dispose();
}

}  // namespace
