// A particle system shown inside the UI canvas: the component steps the system on its object
// itself, every frame in unscaled time, and fills its own UI mesh with one textured, coloured
// quad per live particle, so particles are drawn, ordered and masked like any other graphic.
// The particle renderer on the object gets a material of the hidden shader, so the scene pass
// does not draw the same particles again.
//
// Invariants: the copy of live particles is capped at the system's maximum taken at
// initialisation (a maximum raised later shows no more than that); its buffer grows with the live
// particles up to that cap, never to the cap at once; the fill builds each quad on the stack and
// allocates nothing per particle once the mesh and the buffer have grown to their size. Sheet frames use the tile count and frame size taken at initialisation, with the module's live flag,
// type, row and cycle count; with a count of 0 every coordinate is 0. While the scene is edited
// (Application::IsPlaying false) the component neither steps the system nor replaces the
// renderer's material; the mesh is still filled from whatever state the system has.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/Handle.h"
#include "platform/ui/Graphic.h"

namespace Framework {

class CUIParticleSystem : public Platform::Graphic {
public:
    Platform::TexturePtr particleTexture;
    Platform::SpritePtr particleSprite;

    CUIParticleSystem() = default;
    CUIParticleSystem(const CUIParticleSystem& other);  // settings only; the copy initialises itself

    // Gathers the components and settings; false when the object has no particle system.
    bool Initialize();
    // particleTexture, else the sprite's texture, else none.
    Platform::TexturePtr MainTexture() const override;

    std::unique_ptr<Platform::Component> Clone() const override;
    std::string TypeName() const override;
    static void ReadSettings(CUIParticleSystem& ui, const Platform::ComponentSettings& settings);

protected:
    void OnCreate() override;
    void OnUpdate() override;
    void OnPopulateMesh(Platform::VertexBuffer& vh) override;

private:
    struct FillFrame;
    template <bool Local, bool Divides, bool Animated, bool Billboard>
    void FillQuads(Platform::VertexBuffer& vh, int n, const FillFrame& frame) const;
    Platform::Vec4 SheetFrameUv(const Platform::Particle& particle,
                                const Platform::ParticleSystem::Flipbook& sheet) const;
    void UseHiddenMaterial();
    float ShapeScaleDivisor() const;

    Platform::Handle<Platform::SceneObject> _transform;
    Platform::Handle<Platform::ParticleSystem> _particleSystem;
    std::vector<Platform::Particle> _particles;
    std::optional<size_t> _particleLimit;  // the most particles drawn
    Platform::Vec4 _uv{0.0f};
    int32_t _textureSheetAnimationFrames = 0;
    Platform::Vec2 _textureSheedAnimationFrameSize{0.0f};
    Platform::Handle<Platform::ParticleSystemRenderer> particleRenderer;
};

}  // namespace Framework
