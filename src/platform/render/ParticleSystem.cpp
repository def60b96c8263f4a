/*
 * Steps particles on the CPU and turns them into world-space quads. The automatic late update and
 * Simulate both go through Advance, which takes the emitter's placement once, ages and moves the
 * existing particles, and only then emits new ones. That order matters: Spawn moves a newborn by
 * its own share of the step, so ageing it as well would count that time twice. Sizes and colours
 * are derived again from the start values as particles age, and AppendParticleQuads reads the
 * result without changing it.
 */
#include "platform/render/ParticleSystem.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

// Lower bound of a cycle's length, so that the loop in EmitDuring makes progress even with a
// duration of 0.
constexpr float kMinDuration = 0.05f;
// Keeps the division by the interval in EmitDuring away from zero; a burst with interval 0 fires
// its cycles 0.0001 s apart.
constexpr float kMinBurstInterval = 0.0001f;
constexpr size_t kEagerReserve = 1 << 16;  // larger maxima grow on demand
const Vec3 kGravity(0.0f, -9.81f, 0.0f);

uint8_t Scale(uint8_t channel, float k) {
    const float v = float(channel) * k;
    return uint8_t(v > 0.0f ? (v < 255.0f ? int(v + 0.5f) : 255) : 0);  // NaN gives 0
}

Rgba8 Multiply(Rgba8 c, const Color& k) { return {Scale(c.r, k.r), Scale(c.g, k.g), Scale(c.b, k.b), Scale(c.a, k.a)}; }

// Holds the first value before the first key and the last value after the last one. Between keys
// it interpolates: keys (0, 1) and (0.5, 3) at t = 0.25 give f = 0.5 and the value 2. Two keys at
// the same time make a jump: the earlier one answers at that time, the later one just after it.
template <class Key, class Value, class Get>
Value EvaluateKeys(const std::vector<Key>& keys, float t, Value none, Get get) {
    if (keys.empty()) return none;
    if (t <= keys.front().time) return get(keys.front());
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t > keys[i].time) continue;
        const float span = keys[i].time - keys[i - 1].time;
        const float f = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
        return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * f;
    }
    return get(keys.back());
}

Vec4 AsVec4(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

// Distance from the centre as a fraction of the radius, uniform over the area (dimensions 2)
// or the volume (3) of the shell that radiusThickness leaves.
float ShellFraction(float u, float thickness, int dimensions) {
    // Area grows with the square of the radius and volume with its cube, so the draw is made in
    // that power and the root taken. With thickness 0.5 in 2 dimensions inner is 0.25, and u from
    // 0 to 1 gives fractions from 0.5 to 1. Thickness 0 gives 1, the edge.
    const float inner = std::pow(1.0f - std::clamp(thickness, 0.0f, 1.0f), float(dimensions));
    return std::pow(inner + (1.0f - inner) * u, 1.0f / float(dimensions));
}

}  // namespace

float Curve::Evaluate(float t) const {
    return EvaluateKeys(keys, t, 1.0f, [](const Key& k) { return k.value; });
}

Color Gradient::Evaluate(float t) const {
    const Vec4 v = EvaluateKeys(keys, t, Vec4(1.0f), [](const Key& k) { return AsVec4(k.color); });
    return Color{v.x, v.y, v.z, v.w};
}

// Where a shape's points and directions land in the simulation space, for one step.
struct ParticleSystem::Frame {
    // Points take the full matrix with offset and scale; directions take a rotation only, so
    // scaling the object widens the shape but leaves the start speed alone.
    Mat4 shapeToSpace{1.0f};
    glm::mat3 directionToSpace{1.0f};
    Vec3 gravity{0.0f};
};

// Runtime members keep their defaults, m_Seeded among them, so a copy seeds itself at its first
// Emit or step. A new setting has to be added to this list, or copies lose it.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : CloneableComponent(other),
      main(other.main),
      emission(other.emission),
      shape(other.shape),
      colorByAge(other.colorByAge),
      sizeByAge(other.sizeByAge),
      flipbook(other.flipbook),
      seedFromObjectId(other.seedFromObjectId),
      randomSeed(other.randomSeed) {}

void ParticleSystem::RemapReferences(const CloneMap& map) {
    main.customSimulationSpace = map.Map(main.customSimulationSpace);
}

void ParticleSystem::Play() {
    // A system that already plays keeps its place in the cycle and is only unpaused.
    if (!m_Playing) {
        m_Playing = true;
        m_Time = 0.0f;
        m_EmitCarry = 0.0f;
    }
    m_Paused = false;
}

void ParticleSystem::Stop(bool clear) {
    m_Playing = false;
    if (clear) Clear();
}

void ParticleSystem::Emit(int count) {
    if (!m_Seeded) Reseed();
    const Frame frame = CurrentFrame();
    // The inner min keeps the unsigned subtraction from wrapping when the maximum was lowered
    // below the live count: 100 allowed and 120 alive gives 0.
    const size_t room = Capacity() - std::min(Capacity(), m_Particles.size());
    for (size_t i = 0; i < std::min(size_t(std::max(0, count)), room); ++i) Spawn(0.0f, frame);
}

void ParticleSystem::Simulate(float seconds, bool withChildren, bool restart) {
    if (restart) {
        Clear();
        Reseed();
        // Play rewinds the cycle time and the emission carry only for a system that is not
        // playing, so the flag is cleared first.
        m_Playing = false;
        Play();
    }
    Advance(seconds);
    m_Paused = true;
    m_LastSimulatedFrame = Platform::Time::FrameCount();
    if (!withChildren) return;
    std::vector<ParticleSystem*> below;
    Object().FindComponentsInChildren(below);
    // Children get withChildren off, so the list gathered here is walked once and not again from
    // each child.
    for (ParticleSystem* child : below)
        if (child != this) child->Simulate(seconds, false, restart);
}

int ParticleSystem::GetParticles(std::span<Particle> out) const {
    const size_t n = std::min(out.size(), m_Particles.size());
    std::copy_n(m_Particles.begin(), n, out.begin());
    return static_cast<int>(n);
}

// Scene drawing: each particle is a quad in world space facing the view (the XY plane), its size
// in world units across. Billboards turn by the particle's rotation (clockwise, as in the UI);
// any other render mode stretches the quad behind the particle along its velocity, length scale
// times its size long.
void ParticleSystem::AppendParticleQuads(const ParticleSystemRenderer& renderer, VertexBuffer& worldQuads) const {
    if (m_Particles.empty()) return;
    Mat4 toWorld(1.0f);
    if (main.simulationSpace == SimulationSpace::Local) {
        toWorld = Object().LocalToWorld();
    } else if (main.simulationSpace == SimulationSpace::Custom && main.customSimulationSpace) {
        toWorld = main.customSimulationSpace->LocalToWorld();
    }
    // Drops the translation, which must not affect a velocity.
    const glm::mat3 turn(toWorld);
    const bool billboard = renderer.RenderMode() == ParticleRenderMode::Billboard;
    worldQuads.Reserve(worldQuads.QuadCount() + m_Particles.size());
    for (const Particle& p : m_Particles) {
        const Vec3 at = Vec3(toWorld * Vec4(p.position, 1.0f));
        const float half = p.size * 0.5f;
        Vec3 corner[4];
        if (billboard) {
            // The sign flip makes positive rotations clockwise: at 90 degrees up points along +X
            // and across along -Y.
            const float r = glm::radians(-p.rotation);
            const Vec3 across = Vec3(std::cos(r), std::sin(r), 0.0f) * half;
            const Vec3 up = Vec3(-std::sin(r), std::cos(r), 0.0f) * half;
            corner[0] = at - across - up, corner[1] = at - across + up, corner[2] = at + across + up,
            corner[3] = at + across - up;
        } else {
            // Only the XY part of the velocity sets the direction; a particle without any points
            // up. The particle's position is the middle of the leading edge, which gets the top of
            // the texture.
            const Vec2 v = Vec2(turn * p.velocity);
            const Vec2 ahead = glm::length(v) > 0.0f ? glm::normalize(v) : Vec2(0.0f, 1.0f);
            const Vec3 across = Vec3(ahead.y, -ahead.x, 0.0f) * half;
            const Vec3 back = Vec3(-ahead, 0.0f) * (p.size * renderer.LengthScale());
            corner[0] = at - across + back, corner[1] = at - across, corner[2] = at + across,
            corner[3] = at + across + back;
        }
        const Vec4 uv = SheetUv(p);
        const UiVertex quad[4] = {{corner[0], p.color, {uv.x, uv.y}},
                                  {corner[1], p.color, {uv.x, uv.w}},
                                  {corner[2], p.color, {uv.z, uv.w}},
                                  {corner[3], p.color, {uv.z, uv.y}}};
        worldQuads.AddQuad(quad);
    }
}

Vec4 ParticleSystem::SheetUv(const Particle& p) const {
    const Flipbook& sheet = flipbook;
    if (!sheet.enabled) return Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    // At least one tile each way keeps the divisions valid, and 64 bits hold the product of any
    // two ints.
    const int64_t across = std::max(1, sheet.tilesX), down = std::max(1, sheet.tilesY);
    float progress = p.startLifetime > 0.0f ? (1.0f - p.remainingLifetime / p.startLifetime) * float(sheet.cycleCount)
                                            : 0.0f;
    // Keeps the fraction, so each cycle starts again at the first frame. On a 4 by 2 sheet 0.6
    // gives int(4.8) = 4: column 0 of the second row from the bottom, or (0, 0.5, 0.25, 1).
    progress -= std::floor(progress);
    if (!(progress >= 0.0f)) progress = 0.0f;  // NaN
    int64_t frame = sheet.animation == SheetAnimationType::WholeSheet
                        ? int64_t(progress * float(across * down))
                        : int64_t(progress * float(across)) + int64_t(std::max(0, sheet.rowIndex)) * across;
    // Wraps a row index beyond the sheet: row 5 of a 4 by 2 sheet starts at 20 % 8 = 4, which is
    // row 1.
    frame %= across * down;
    const float left = float(frame % across) / float(across), bottom = float(frame / across) / float(down);
    return Vec4(left, bottom, left + 1.0f / float(across), bottom + 1.0f / float(down));
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
    // Sizes and colours stay as given until a step with a lifetime module on derives them from
    // startSize and startColor.
    m_Particles.assign(particles.begin(), particles.begin() + std::min(particles.size(), Capacity()));
}

void ParticleSystem::OnEnable() {
    if (main.playOnAwake) Play();
}

void ParticleSystem::OnLateUpdate() {
    // IsAlive stays true after Stop while particles remain, so they live out their time.
    if (m_Paused || !IsAlive() || m_LastSimulatedFrame == Platform::Time::FrameCount()) return;
    Advance(Platform::Time::DeltaTime());
}

void ParticleSystem::Advance(float seconds) {
    if (!(seconds > 0.0f)) return;  // also refuses NaN
    if (!m_Seeded) Reseed();
    const Frame frame = CurrentFrame();
    AgeAndMove(seconds, frame.gravity);
    // Particles sit in emission order, so this cuts the newest.
    if (m_Particles.size() > Capacity()) m_Particles.resize(Capacity());  // the maximum was lowered
    if (m_Playing) EmitDuring(seconds, frame);
}

void ParticleSystem::AgeAndMove(float seconds, Vec3 gravity) {
    const Vec3 fall = gravity * (0.5f * seconds * seconds);
    const Vec3 speedUp = gravity * seconds;
    // Once more after the modules are switched off, so sizes and colours return to their start.
    const bool modules = sizeByAge.enabled || colorByAge.enabled || m_ModulesApplied;
    // Must follow the line above, which still needs the previous step's value.
    m_ModulesApplied = sizeByAge.enabled || colorByAge.enabled;
    size_t kept = 0;
    for (size_t i = 0; i < m_Particles.size(); ++i) {
        Particle& p = m_Particles[i];
        p.remainingLifetime -= seconds;
        // Written as a negation so that a NaN lifetime is dropped too.
        if (!(p.remainingLifetime > 0.0f)) continue;
        // Uses the velocity from before the step, so it has to precede the velocity update. That
        // makes the split of time irrelevant: from rest under 9.81, one step of 1 s falls 4.905,
        // and two of 0.5 s fall 1.22625 + 3.67875, the same.
        p.position += p.velocity * seconds + fall;
        p.velocity += speedUp;
        if (modules) ApplyLifetimeModules(p);
        if (kept != i) m_Particles[kept] = p;
        ++kept;
    }
    m_Particles.resize(kept);
}

void ParticleSystem::EmitDuring(float seconds, const Frame& frame) {
    const float duration = std::max(main.duration, kMinDuration);
    float left = seconds;
    if (main.looping) {
        // Particles born more than a lifetime before the step's end are dead by then.
        const float skip = std::floor((left - main.startLifetime.Highest()) / duration) - 1.0f;
        // Whole cycles are taken off, so the step still ends at the same point of the cycle. With
        // 100 s left, lifetime 5 and duration 5, skip is 18 and 10 s remain to be emitted.
        if (skip > 0.0f) left -= skip * duration;
    }
    while (left > 0.0f && m_Playing) {
        // Each pass covers one stretch up to the cycle's end. With duration 5, m_Time 4 and 3 s
        // left, the first pass ends at 5 with after = 2, and a looping system spends those 2 s
        // from time 0. Ages add after because they count to the end of the whole step.
        const bool reachesEnd = m_Time + left >= duration;
        const float end = reachesEnd ? duration : m_Time + left;
        const float after = reachesEnd ? left - (duration - m_Time) : 0.0f;  // rest of the step
        if (emission.enabled) {
            // Capped and counted in double: any rate over any step owes a finite count.
            const double rate = std::min<double>(Draw(emission.rateOverTime), std::numeric_limits<float>::max());
            if (rate > 0.0) {
                // Rate 10, carry 0.5 and a stretch of 0.3 s owe 3.5: three particles aged 0.25,
                // 0.15 and 0.05 s, with 0.5 carried on.
                const double owed = m_EmitCarry + rate * double(end - m_Time);
                const double whole = std::floor(owed);
                // All whole particles leave the carry, even those that find no room, so a full
                // system builds up no debt.
                m_EmitCarry = float(owed - whole);
                const double room = double(Capacity() - std::min(Capacity(), m_Particles.size()));
                // Oldest first: the k-th from last was born (carry + k) / rate before `end`; the
                // newest that find no room are dropped.
                const size_t count = size_t(std::min(whole, room));
                for (size_t i = 0; i < count; ++i) {
                    const double age = (m_EmitCarry + (whole - 1.0 - double(i))) / rate;
                    Spawn(after + float(std::min(age, double(std::numeric_limits<float>::max()))), frame);
                }
            }
            for (const Burst& burst : emission.bursts) {
                const float interval = std::max(burst.interval, kMinBurstInterval);
                // Counted in double: exact up to any cycle count, and no overflow for far cycles.
                const double first = burst.time >= m_Time ? 0.0 : std::ceil(double(m_Time - burst.time) / interval);
                for (double k = first; k < double(burst.cycles); ++k) {
                    const float at = burst.time + float(k) * interval;
                    // The stretch includes its start but not its end, so a burst on the boundary
                    // between two steps fires once, in the later one.
                    if (at >= end) break;
                    // A cycle a whole lifetime before the step's end is gone by then, as whole
                    // loops are: spawning its particles to drop them was a billion calls for a
                    // burst of a billion.
                    const float age = after + (end - at);
                    // Goes on instead of breaking off, since later cycles are younger and may
                    // still be alive.
                    if (age >= main.startLifetime.Highest()) continue;
                    const size_t room = Capacity() - std::min(Capacity(), m_Particles.size());
                    for (size_t i = 0; i < std::min(size_t(std::max(0, burst.count)), room); ++i) Spawn(age, frame);
                }
            }
        }
        left = after;
        m_Time = end;
        if (m_Time >= duration) {
            if (main.looping) {
                m_Time = 0.0f;
            } else {
                // Ends the loop and drops the rest of the step for emission; live particles go on.
                m_Playing = false;
            }
        }
    }
}

void ParticleSystem::Spawn(float age, const Frame& frame) {
    if (m_Particles.size() >= Capacity()) return;
    if (m_Particles.capacity() < std::min(Capacity(), kEagerReserve))
        m_Particles.reserve(std::min(Capacity(), kEagerReserve));

    Particle p;
    // Random values are taken in a fixed sequence, and a constant range takes none. Reordering
    // these draws or adding one changes what a given seed produces.
    p.startLifetime = std::max(0.0f, Draw(main.startLifetime));
    const float speed = Draw(main.startSpeed);
    p.startSize = std::max(0.0f, Draw(main.startSize));
    p.rotation = Draw(main.startRotation);
    const ColorRange& c = main.startColor;
    p.startColor = Rgba8::FromColor(c.random ? Lerp(c.min, c.max, Random01()) : c.max);

    Vec3 position(0.0f), direction(0.0f, 0.0f, 1.0f);
    if (shape.enabled) {
        constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
        const auto onArc = [&] {
            const float turn = shape.arc * kDegrees * Random01();
            return Vec3(std::cos(turn), std::sin(turn), 0.0f);
        };
        switch (shape.type) {
            case EmitterShape::Cone: {
                const Vec3 out = onArc();
                // One fraction sets both distance and tilt, so the cone fans out evenly: with
                // angle 25 and radius 2, q = 0.5 starts 1 from the axis, tilted 12.5 degrees.
                const float q = ShellFraction(Random01(), shape.radiusThickness, 2);
                const float tilt = std::clamp(shape.angle, 0.0f, 90.0f) * kDegrees * q;
                position = out * (q * shape.radius);
                direction = Vec3(out.x * std::sin(tilt), out.y * std::sin(tilt), std::cos(tilt));
                break;
            }
            case EmitterShape::Sphere: {
                // The sphere ignores the arc: its directions cover the whole round.
                const float z = 2.0f * Random01() - 1.0f;
                // An even draw of z spreads directions evenly over the sphere's surface; xy
                // completes the unit length, as 0.8 does for z = 0.6. The max guards the root
                // against rounding below zero.
                const float xy = std::sqrt(std::max(0.0f, 1.0f - z * z));
                const float around = 2.0f * std::numbers::pi_v<float> * Random01();
                direction = Vec3(std::cos(around) * xy, std::sin(around) * xy, z);
                position = direction * (ShellFraction(Random01(), shape.radiusThickness, 3) * shape.radius);
                break;
            }
            case EmitterShape::Box:
                // Centres the box on the shape's origin; the direction stays +Z.
                position = (Vec3(Random01(), Random01(), Random01()) - 0.5f) * shape.boxSize;
                break;
            case EmitterShape::Circle:
                direction = onArc();
                position = direction * (ShellFraction(Random01(), shape.radiusThickness, 2) * shape.radius);
                break;
        }
    }
    p.position = Vec3(frame.shapeToSpace * Vec4(position, 1.0f));
    p.velocity = frame.directionToSpace * direction * speed;

    p.remainingLifetime = p.startLifetime - age;
    if (!(p.remainingLifetime > 0.0f)) return;  // born and gone within the step
    // Same closed form as AgeAndMove, over the particle's age, and again before gravity changes
    // the velocity.
    p.position += p.velocity * age + frame.gravity * (0.5f * age * age);
    p.velocity += frame.gravity * age;
    ApplyLifetimeModules(p);
    m_Particles.push_back(p);
}

void ParticleSystem::ApplyLifetimeModules(Particle& p) const {
    // Runs from 0 at birth to 1 at death: 1 s left of 4 gives 0.75. Working from the start values
    // keeps repeated steps from compounding.
    const float progress = p.startLifetime > 0.0f ? 1.0f - p.remainingLifetime / p.startLifetime : 0.0f;
    p.size = sizeByAge.enabled ? p.startSize * sizeByAge.curve.Evaluate(progress) : p.startSize;
    p.color = colorByAge.enabled ? Multiply(p.startColor, colorByAge.gradient.Evaluate(progress))
                                        : p.startColor;
}

ParticleSystem::Frame ParticleSystem::CurrentFrame() const {
    // A disabled shape emits from the object's own origin along its +Z.
    const Quat shapeRotation = shape.enabled ? QuatFromEuler(shape.rotation) : IdentityQuat();
    const Vec3 shapeOffset = shape.enabled ? shape.position : Vec3(0.0f);
    const Mat4 shapeToObject = glm::translate(Mat4(1.0f), shapeOffset) * glm::mat4_cast(shapeRotation);
    const SceneObject& self = Object();
    Frame frame;
    if (main.simulationSpace == SimulationSpace::Local) {
        frame.shapeToSpace = shapeToObject;
        frame.directionToSpace = glm::mat3_cast(shapeRotation);
        // Turns world gravity into the object's axes, so particles fall down in the world however
        // the object is turned: rotated 90 degrees about Z, gravity points along local -X. The
        // scaling mode plays no part in this space.
        frame.gravity = glm::inverse(self.Rotation()) * kGravity * main.gravityModifier;
        return frame;
    }
    const Vec3 scale = main.scalingMode == ScalingMode::Local ? self.LocalScale() : self.LossyScale();
    const Mat4 objectToWorld = glm::translate(Mat4(1.0f), self.Position()) * glm::mat4_cast(self.Rotation()) *
                               glm::scale(Mat4(1.0f), scale);
    frame.shapeToSpace = objectToWorld * shapeToObject;
    Quat toSpace = self.Rotation() * shapeRotation;
    frame.gravity = kGravity * main.gravityModifier;
    const SceneObject* custom = main.customSimulationSpace.Get();
    // A custom space without an object falls through to world space; AppendParticleQuads makes the
    // same choice, and the two must agree.
    if (main.simulationSpace == SimulationSpace::Custom && custom) {
        const Quat fromWorld = glm::inverse(custom->Rotation());
        frame.shapeToSpace = custom->WorldToLocal() * frame.shapeToSpace;
        toSpace = fromWorld * toSpace;
        frame.gravity = fromWorld * frame.gravity;
    }
    frame.directionToSpace = glm::mat3_cast(toSpace);
    return frame;
}

void ParticleSystem::Reseed() {
    // Without a fixed seed: the object's id, so a run repeats and objects differ.
    const uint32_t seed = seedFromObjectId ? 0x9E3779B9u * uint32_t(Object().InstanceId()) + 0x7F4A7C15u : randomSeed;
    // Play does not come here, so a stopped system that plays again continues its random sequence.
    m_Random.seed(seed);
    m_Seeded = true;
}

// The top 24 bits fit a float exactly, so the result lies in 0 to just under 1 and never rounds up
// to 1.
float ParticleSystem::Random01() { return float(m_Random() >> 8) * (1.0f / 16777216.0f); }

float ParticleSystem::Draw(const FloatRange& range) {
    // A constant range answers with max and leaves the random sequence untouched.
    return range.random ? range.min + (range.max - range.min) * Random01() : range.max;
}

// A negative maximum counts as 0; cast directly, it would become a huge size.
size_t ParticleSystem::Capacity() const { return size_t(std::max(0, main.maxParticles)); }

}  // namespace Platform
