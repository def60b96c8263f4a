/*
 * Initialize finds the particle system and settles what stays fixed afterwards: the particle cap,
 * the texture rectangle and the sheet's frame size. OnUpdate then steps the simulation and marks
 * the graphic dirty, and OnPopulateMesh copies the live particles into _particles and turns them
 * into quads. Choices that hold for a whole fill are made once, in a FillFrame and in template
 * arguments, so FillQuads works out only what differs per particle. A fill stays empty until
 * Initialize has succeeded, because the system handle and the cap both come from it.
 */
#include "ui/CUIParticleSystem.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Framework {
namespace {

using namespace Platform;

// The sign is part of the factor: a rotation of 90 degrees becomes about -1.5708 radians, a
// clockwise turn where y points up.
constexpr float kDegreesToNegativeRadians = -0.017453292f;

bool ApplicationIsPlaying() { return Application::Current().IsPlaying(); }

// floor(value) as a frame index; NaN and values past the 64-bit range give 0.
int64_t FloorToFrame(float value) {
    const float down = std::floor(value);
    // Converting a float outside the int64_t range is undefined behaviour, so the bounds sit just
    // inside its limit of about 9.22e18. NaN fails both comparisons and so takes the 0 branch.
    return down >= -9.2e18f && down <= 9.2e18f ? int64_t(down) : 0;
}

}  // namespace

void RegisterCUIParticleSystemTypes() {
    ComponentRegistry::Register<CUIParticleSystem>("CUIParticleSystem", &CUIParticleSystem::ReadSettings);
}

// The handles, the cap and the particle buffer stay at their defaults. The copy's Initialize
// therefore takes its first-time branch and looks up the components of its own object instead of
// stepping the original's system.
CUIParticleSystem::CUIParticleSystem(const CUIParticleSystem& other)
    : Graphic(other), particleTexture(other.particleTexture), particleSprite(other.particleSprite) {}

std::unique_ptr<Component> CUIParticleSystem::Clone() const { return std::make_unique<CUIParticleSystem>(*this); }

std::string CUIParticleSystem::TypeName() const { return "CUIParticleSystem"; }

void CUIParticleSystem::ReadSettings(CUIParticleSystem& ui, const ComponentSettings& s) {
    Graphic::ReadGraphic(ui, s);
    // A key that is absent leaves the field as it was. The cast makes no run-time check, so the
    // kind named in ResolveAsset has to agree with the type cast to.
    if (s.Has("particleTexture"))
        ui.particleTexture = std::static_pointer_cast<const Texture>(s.ResolveAsset("particleTexture", "texture"));
    if (s.Has("particleSprite"))
        ui.particleSprite = std::static_pointer_cast<const Sprite>(s.ResolveAsset("particleSprite", "sprite"));
}

void CUIParticleSystem::OnCreate() {
    Graphic::OnCreate();
    if (!Initialize()) SetEnabled(false);
}

// The first call that finds a system does the one-time setup. Later calls keep the system, the
// buffer and the cap, and refresh only the texture rectangle and the sheet figures. A call that
// returns false leaves _particleSystem empty, so the next one tries the whole setup again.
bool CUIParticleSystem::Initialize() {
    if (!_transform) _transform = Object().Self();
    particleRenderer = Object().FindComponent<ParticleSystemRenderer>();
    if (!_particleSystem) {
        ParticleSystem* system = Object().FindComponent<ParticleSystem>();
        if (!system) return false;
        _particleSystem = system;
        if (!particleRenderer) particleRenderer = system->Object().AddComponent<ParticleSystemRenderer>();
        const MaterialPtr& shared = particleRenderer->SharedMaterial();
        // The texture has to be taken before UseHiddenMaterial replaces the material it comes
        // from. One found here also wins over particleSprite, since particleTexture is looked at
        // first.
        if (!particleTexture && shared && shared->HasProperty(Material::kMainTex))
            particleTexture = shared->MainTexture();
        system->main.scalingMode = ScalingMode::Local;
        _particles = {};
        _particleLimit.reset();
        UseHiddenMaterial();
    } else if (ApplicationIsPlaying() && particleRenderer && !particleRenderer->MaterialForDrawing()) {
        UseHiddenMaterial();
    }
    // The copy holds at most the maximum of the first initialisation. It grows with the live
    // particles up to there: made at once, a maximum of two billion was a hundred gigabytes.
    if (!_particleLimit) _particleLimit = size_t(std::max(0, _particleSystem->main.maxParticles));

    // FillQuads reads the rectangle as one corner in x, y and the opposite corner in z, w. With
    // neither a texture nor a sprite, _uv keeps its last value, which is all zeros at the start.
    if (particleTexture) {
        _uv = Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    } else if (particleSprite) {
        _uv = particleSprite->OuterUv();
    }

    const ParticleSystem::Flipbook& sheet = _particleSystem->flipbook;
    _textureSheetAnimationFrames = 0;
    _textureSheedAnimationFrameSize = Vec2(0.0f);
    // A sheet of 4 by 2 tiles gives 8 frames of size 0.25 by 0.5. A sheet that is off or has no
    // tiles keeps the zeros set above, which also avoids dividing by zero.
    if (sheet.enabled && sheet.tilesX > 0 && sheet.tilesY > 0) {
        // The product is taken in 64 bits because two large tile counts can overflow 32; it is
        // then capped to fit the field.
        _textureSheetAnimationFrames = int32_t(std::min<int64_t>(int64_t(sheet.tilesX) * sheet.tilesY,
                                                                 std::numeric_limits<int32_t>::max()));
        _textureSheedAnimationFrameSize = Vec2(1.0f / float(sheet.tilesX), 1.0f / float(sheet.tilesY));
    }
    return true;
}

void CUIParticleSystem::UseHiddenMaterial() {
    MaterialPtr hidden = Material::Create(Shaders::kUiParticlesHidden);
    if (ApplicationIsPlaying() && particleRenderer) particleRenderer->SetMaterial(std::move(hidden));
}

TexturePtr CUIParticleSystem::MainTexture() const {
    if (particleTexture) return particleTexture;
    if (particleSprite) return particleSprite->texture;
    return nullptr;
}

void CUIParticleSystem::OnUpdate() {
    if (!ApplicationIsPlaying() || !_particleSystem) return;
    _particleSystem->Simulate(Platform::Time::UnscaledDeltaTime(), false, false);
    SetAllDirty();
}

// What is the same for every particle of one fill.
struct CUIParticleSystem::FillFrame {
    Mat4 worldToLocal{1.0f};
    float divisor = 0.0f;
    float stretch = 0.0f;  // 2 x length scale
    const ParticleSystem::Flipbook* sheet = nullptr;
};

void CUIParticleSystem::OnPopulateMesh(VertexBuffer& vh) {
    // Clearing comes before the checks, so a missing system, an inactive object or a fill without
    // particles leaves an empty mesh and not the quads of an earlier frame.
    vh.Clear();
    const ParticleSystem* system = _particleSystem.Get();
    if (!system || !Object().IsActive()) return;
    // With a cap of 100 and 250 live particles, 100 are wanted. Without a cap, before Initialize
    // has run, the answer is 0. The inner max keeps a negative count from turning into a huge
    // unsigned one.
    const size_t wanted = std::min(_particleLimit.value_or(0), size_t(std::max(0, system->ParticleCount())));
    // The buffer never shrinks here, so after a busy frame it can be longer than the live count.
    // Only the first n entries belong to this fill.
    if (_particles.size() < wanted) _particles.resize(wanted);
    const int n = system->GetParticles(_particles);
    if (n <= 0) return;

    FillFrame frame;
    const bool local = system->main.simulationSpace == SimulationSpace::Local;
    if (!local) frame.worldToLocal = _transform->WorldToLocal();
    frame.divisor = system->main.scalingMode == ScalingMode::Shape ? ShapeScaleDivisor() : 0.0f;
    frame.sheet = &system->flipbook;
    const ParticleSystemRenderer* renderer = particleRenderer.Get();
    // Without a renderer the quads are billboards, so the stretch of 0 set below for that case is
    // not used.
    const bool billboard = !renderer || renderer->RenderMode() == ParticleRenderMode::Billboard;
    frame.stretch = renderer ? 2.0f * renderer->LengthScale() : 0.0f;

    // One loop per combination of the per-fill choices, so the loop itself never branches on
    // them (the branches cost a third of the fill).
    vh.Reserve(size_t(n));
    // The flag becomes the type of the argument handed to next, which is why isLocal() and the
    // others can serve as template arguments. Four flags select one of sixteen FillQuads
    // instances.
    const auto choose = [](bool flag, auto&& next) { flag ? next(std::true_type{}) : next(std::false_type{}); };
    choose(local, [&](auto isLocal) {
        choose(frame.divisor != 0.0f, [&](auto divides) {
            choose(frame.sheet->enabled, [&](auto animated) {
                choose(billboard, [&](auto isBillboard) {
                    FillQuads<isLocal(), divides(), animated(), isBillboard()>(vh, n, frame);
                });
            });
        });
    });
}

template <bool Local, bool Divides, bool Animated, bool Billboard>
void CUIParticleSystem::FillQuads(VertexBuffer& vh, int n, const FillFrame& frame) const {
    const Particle* particles = _particles.data();
    for (int i = 0; i < n; ++i) {
        const Particle& particle = particles[i];
        // The w of 1 lets the matrix apply its translation as well. Depth is dropped, because the
        // quad lies flat at z 0.
        Vec2 p = Local ? Vec2(particle.position) : Vec2(frame.worldToLocal * Vec4(particle.position, 1.0f));
        const float r = particle.rotation * kDegreesToNegativeRadians;
        const Rgba8 c = particle.color;
        // Only the position is divided; the particle's size is used as it is.
        if constexpr (Divides) p /= frame.divisor;
        const Vec4 uv = Animated ? SheetFrameUv(particle, *frame.sheet) : _uv;

        const float h = particle.size * 0.5f;
        // B is A turned a quarter (the angle r + pi/2): (cos, sin) of it is (-sin r, cos r), so
        // one sine and cosine serve both.
        const Vec2 a = Vec2(std::cos(r), std::sin(r)) * h;
        const Vec2 b = Vec2(-a.y, a.x);
        Vec2 q0, q1, q2, q3;
        if constexpr (Billboard) {
            // For a particle at (5, 5) of size 2 without rotation, a is (1, 0) and b is (0, 1),
            // giving the corners (4, 4), (4, 6), (6, 6) and (6, 4).
            q0 = p - a - b, q1 = p - a + b, q2 = p + a + b, q3 = p + a - b;
        } else {
            // A stretched quad starts at the position and extends along b instead of being centred
            // on it. The same particle with a length scale of 1.5 has a length of (0, 3) and the
            // corners (4, 5), (4, 8), (6, 8) and (6, 5).
            const Vec2 length = b * frame.stretch;
            q0 = p - a, q1 = p - a + length, q2 = p + a + length, q3 = p + a;
        }
        const UiVertex quad[4] = {{Vec3(q0, 0.0f), c, Vec2(uv.x, uv.y)},
                                  {Vec3(q1, 0.0f), c, Vec2(uv.x, uv.w)},
                                  {Vec3(q2, 0.0f), c, Vec2(uv.z, uv.w)},
                                  {Vec3(q3, 0.0f), c, Vec2(uv.z, uv.y)}};
        vh.AddQuad(quad);
    }
}

// The age of the particle picks the frame. On a 4 by 2 whole sheet with one cycle, a lifetime of 2
// with 0.75 remaining gives 0.625 of the life, hence frame 5: column 1, row 1, and the rectangle
// (0.25, 0.5, 0.5, 1).
Vec4 CUIParticleSystem::SheetFrameUv(const Particle& particle,
                                     const ParticleSystem::Flipbook& sheet) const {
    const float life = particle.startLifetime > 0.0f ? 1.0f - particle.remainingLifetime / particle.startLifetime : 0.0f;
    float progress = life * float(sheet.cycleCount);
    // Keeping the fraction restarts the sheet for each cycle: with 2 cycles, 0.75 of the life
    // gives 1.5 and so 0.5.
    progress -= std::floor(progress);
    int64_t f = 0;
    if (sheet.animation == SheetAnimationType::WholeSheet) {
        f = FloorToFrame(progress * float(_textureSheetAnimationFrames));
    } else if (sheet.animation == SheetAnimationType::SingleRow) {
        // The row offset is added after the frame within the row is found: 0.625 of 4 tiles is
        // tile 2, and in row 1 that is frame 6.
        f = FloorToFrame(progress * float(sheet.tilesX)) + int64_t(sheet.rowIndex) * sheet.tilesX;
    }
    // A sheet switched on after initialisation has no frames: its coordinates stay 0.
    if (_textureSheetAnimationFrames != 0) f %= _textureSheetAnimationFrames;
    // tilesX is read live while the frame size dates from initialisation, so it may have become 0
    // since; the fallback of 1 keeps the remainder and the division below defined.
    const int64_t across = sheet.tilesX > 0 ? sheet.tilesX : 1;
    const float left = float(f % across) * _textureSheedAnimationFrameSize.x;
    const float bottom = float(f / across) * _textureSheedAnimationFrameSize.y;
    return Vec4(left, bottom, left + _textureSheedAnimationFrameSize.x, bottom + _textureSheedAnimationFrameSize.y);
}

// Shape scaling divides positions by the canvas's scale factor; without a canvas, or with a
// factor of 0, there is nothing to divide by (0 here means: leave positions alone).
float CUIParticleSystem::ShapeScaleDivisor() const {
    const Canvas* canvas = Canvas::Of(*_transform);
    const float factor = canvas ? canvas->ScaleFactor() : 0.0f;
    // An infinite or NaN factor becomes 0 too, which selects the fill loop without the division.
    return std::isfinite(factor) ? factor : 0.0f;
}

}  // namespace Framework
