// Script view of particle systems, reached on their objects:
//   obj:FindComponent('ParticleSystem'):Emit(30)
#include "platform/lua/LuaBind.h"
#include "platform/render/ParticleSystem.h"

// Registers ParticleSystem with Lua as a class on top of Component, so scripts act on the engine's
// own object. Methods whose arguments must all be given are bound directly; those with optional
// ones go through lambdas that supply the defaults. The properties are getters without setters, so
// state changes only through the methods.
QUON_LUA_EXPOSURE(ParticleSystem) {
    using Platform::ParticleSystem;
    b.Class<ParticleSystem>("ParticleSystem")
        .Base<Platform::Component>()
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", [](ParticleSystem& ps, std::optional<bool> clear) { ps.Stop(clear.value_or(false)); })
        .Method("Pause", &ParticleSystem::Pause)
        .Method("Clear", &ParticleSystem::Clear)
        .Method("Emit", &ParticleSystem::Emit)
        .Method("Simulate",
                [](ParticleSystem& ps, float seconds, std::optional<bool> withChildren, std::optional<bool> restart) {
                    // An omitted flag counts as false: Simulate(2) in a script becomes
                    // ps.Simulate(2, false, false).
                    ps.Simulate(seconds, withChildren.value_or(false), restart.value_or(false));
                })
        .Property("isPlaying", [](ParticleSystem& ps) { return ps.IsPlaying(); })
        .Property("isPaused", [](ParticleSystem& ps) { return ps.IsPaused(); })
        .Property("isEmitting", [](ParticleSystem& ps) { return ps.IsEmitting(); })
        .Property("isAlive", [](ParticleSystem& ps) { return ps.IsAlive(); })
        .Property("particleCount", [](ParticleSystem& ps) { return ps.ParticleCount(); })
        .Property("time", [](ParticleSystem& ps) { return ps.Time(); });
}
