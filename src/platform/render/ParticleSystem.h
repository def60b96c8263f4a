// Particle systems: CPU-simulated points with a lifetime, emitted over time and in bursts from a
// shape, moved by their velocity and gravity, coloured and sized over their life.
//
// Invariants:
// - Live particles sit in emission order in one buffer reserved for maxParticles; a step ages
//   and moves them in place and drops the dead by a stable compaction, so no step allocates
//   while the count stays within the maximum.
// - A step is exact for any time step: positions integrate constant gravity in closed form, and
//   every particle emitted inside a step is born at its own time within the step and moved by
//   the rest of it. Whole loops older than the longest lifetime are skipped, not simulated.
// - One seeded random source drives every random choice; a restart reseeds it, so the same
//   settings, seed and steps give the same particles. Without a fixed seed, the seed comes from
//   the object's id: reproducible from run to run, different between objects.
// - Playing systems advance by themselves in the after-all-updates step, in scaled time. A
//   caller that drives a system with Simulate() takes it over: Simulate pauses the automatic
//   step (Play resumes it), and the automatic step never runs in a frame Simulate already did.
//
// Positions are in the simulation space: the system's own local space, world space, or the
// local space of a custom object. Rotations are in degrees about the view axis.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"

namespace Platform {

enum class SimulationSpace { Local = 0, World = 1, Custom = 2 };
enum class ScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };
enum class EmitterShape { Cone = 0, Sphere = 1, Box = 2, Circle = 3 };
enum class SheetAnimationType { WholeSheet = 0, SingleRow = 1 };

// A value that is either one constant or drawn uniformly between two.
struct FloatRange {
    float min = 0.0f;
    float max = 0.0f;
    bool random = false;

    FloatRange() = default;
    FloatRange(float constant) : min(constant), max(constant) {}  // NOLINT: a constant reads as a range
    FloatRange(float low, float high) : min(low), max(high), random(true) {}
    float Highest() const { return random ? std::max(min, max) : max; }
};

struct ColorRange {
    Color min{};
    Color max{};
    bool random = false;

    ColorRange() = default;
    ColorRange(Color constant) : min(constant), max(constant) {}  // NOLINT
    ColorRange(Color low, Color high) : min(low), max(high), random(true) {}
};

// Piecewise linear over keys sorted by time in [0, 1]; no keys: the constant 1 (or white).
struct Curve {
    struct Key {
        float time = 0.0f;
        float value = 1.0f;
    };
    std::vector<Key> keys;
    float Evaluate(float t) const;
};

struct Gradient {
    struct Key {
        float time = 0.0f;
        Color color{};
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
};

struct Particle {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    float rotation = 0.0f;  // degrees
    float startSize = 1.0f;
    float size = 1.0f;      // current: start size times the size over lifetime
    Rgba8 startColor{};
    Rgba8 color{};        // current: start colour times the colour over lifetime
    float remainingLifetime = 0.0f;
    float startLifetime = 0.0f;
};

class ParticleSystem : public CloneableComponent<ParticleSystem>, public ParticleGeometrySource {
public:
    struct MainSettings {
        float duration = 5.0f;  // seconds of one emission cycle
        bool looping = true;
        bool playOnAwake = true;
        FloatRange startLifetime{5.0f};
        FloatRange startSpeed{5.0f};
        FloatRange startSize{1.0f};
        FloatRange startRotation{0.0f};  // degrees
        ColorRange startColor{Color{}};
        float gravityModifier = 0.0f;    // times (0, -9.81, 0) in world space
        SimulationSpace simulationSpace = SimulationSpace::Local;
        Handle<SceneObject> customSimulationSpace;
        ScalingMode scalingMode = ScalingMode::Local;
        int maxParticles = 1000;
    };
    struct Burst {
        float time = 0.0f;  // within the cycle
        int count = 30;
        int cycles = 1;
        float interval = 0.01f;  // between the cycles of one burst
    };
    struct EmissionSettings {
        bool enabled = true;
        FloatRange rateOverTime{10.0f};  // particles per second, drawn once per step
        std::vector<Burst> bursts;
    };
    // Cone and box emit along +Z of the shape; sphere and circle (in the XY plane) outwards.
    struct ShapeSettings {
        bool enabled = true;
        EmitterShape type = EmitterShape::Cone;
        float angle = 25.0f;           // cone: degrees between the axis and the edge's direction
        float radius = 1.0f;           // cone, sphere, circle
        float radiusThickness = 1.0f;  // 0 emits from the edge only, 1 from the whole volume
        float arc = 360.0f;            // circle and cone: degrees of the round covered
        Vec3 boxSize{1.0f};
        Vec3 position{0.0f};
        Vec3 rotation{0.0f};           // Euler degrees
    };
    struct ColorByAge {
        bool enabled = false;
        Gradient gradient;
    };
    struct SizeByAge {
        bool enabled = false;
        Curve curve;
    };
    struct Flipbook {
        bool enabled = false;
        int tilesX = 1;
        int tilesY = 1;
        SheetAnimationType animation = SheetAnimationType::WholeSheet;
        int rowIndex = 0;
        int cycleCount = 1;
    };

    MainSettings main;
    EmissionSettings emission;
    ShapeSettings shape;
    ColorByAge colorByAge;
    SizeByAge sizeByAge;
    Flipbook flipbook;
    bool seedFromObjectId = true;
    uint32_t randomSeed = 0;

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& other);  // settings only: a copy starts unplayed and empty

    // Starts emitting (a stopped system starts its cycle over) and resumes the automatic step.
    void Play();
    // Stops emitting; the live particles go on, or are removed too when clear is set.
    void Stop(bool clear = false);
    void Pause() { m_Paused = true; }
    void Clear() { m_Particles.clear(); }
    // Spawns count particles now, whether or not the system plays.
    void Emit(int count);
    // Advances by seconds and pauses the automatic step. restart first clears the system,
    // rewinds its cycle and reseeds the random source; withChildren also advances the systems
    // of child objects.
    void Simulate(float seconds, bool withChildren = false, bool restart = false);

    bool IsPlaying() const { return m_Playing; }
    bool IsPaused() const { return m_Paused; }
    bool IsEmitting() const { return m_Playing && !m_Paused; }
    bool IsAlive() const { return m_Playing || !m_Particles.empty(); }
    float Time() const { return m_Time; }  // within the current cycle
    int ParticleCount() const { return static_cast<int>(m_Particles.size()); }
    // Copies the live particles, at most out.size() of them; returns how many were copied.
    int GetParticles(std::span<Particle> out) const;
    std::span<const Particle> Particles() const { return m_Particles; }
    // Replaces the live particles with these, at most the maximum of them (effects that place
    // their own particles, and tests).
    void SetParticles(std::span<const Particle> particles);

    // The scene pass's quads: one per live particle, in world space, facing the view; billboards
    // turn by the particle's rotation, other render modes stretch behind it along its velocity.
    void AppendParticleQuads(const ParticleSystemRenderer& renderer, VertexBuffer& worldQuads) const override;
    // The frame of the texture sheet a particle shows now, as (left, bottom, right, top); the
    // whole texture when the sheet animation is off.
    Vec4 SheetUv(const Particle& particle) const;

    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override;

protected:
    void OnEnable() override;
    void OnLateUpdate() override;

private:
    struct Frame;  // the emitter's placement for one step
    void Advance(float seconds);
    void AgeAndMove(float seconds, Vec3 gravity);
    void EmitDuring(float seconds, const Frame& frame);
    void Spawn(float age, const Frame& frame);
    void ApplyLifetimeModules(Particle& p) const;
    Frame CurrentFrame() const;
    void Reseed();
    float Random01();
    float Draw(const FloatRange& range);
    size_t Capacity() const;

    std::vector<Particle> m_Particles;
    std::mt19937 m_Random;
    bool m_Seeded = false;
    bool m_Playing = false;
    bool m_Paused = false;
    bool m_ModulesApplied = false;
    int m_LastSimulatedFrame = -1;
    float m_Time = 0.0f;
    float m_EmitCarry = 0.0f;  // fraction of a particle owed by the emission rate
};

}  // namespace Platform
