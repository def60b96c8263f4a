// Renderers: components that draw their object in the scene. The scene is drawn layer by layer
// (SortingLayers order), then by sorting order (higher in front), then by creation; the UI canvas
// is drawn over it. A renderer whose material's shader is hidden draws nothing.
//
// Materials: the shared material is the one the renderer was given; GetMaterial() gives the
// renderer a copy of it on first call, so changes through it touch this renderer only.
//
// Geometry is appended in world space (units; the scene camera maps them to pixels).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace Platform {

// What a renderer hands the scene pass: triangles in world space.
struct SceneGeometry {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;

    void Clear() {
        vertices.clear();
        indices.clear();
    }
    // Appends quads (four vertices each) as two triangles apiece.
    void AppendQuads(const UiVertex* quadVertices, size_t vertexCount);
};

class Renderer : public Component {
public:
    Renderer();
    Renderer(const Renderer& other);

    const std::string& SortingLayerName() const { return m_SortingLayer; }
    // An unknown name logs one error line and the renderer goes to (or stays on) "Default".
    void SetSortingLayerName(std::string_view name);
    int SortingLayerIndex() const;  // re-read every draw, so a layer list set later counts
    int32_t SortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int32_t order) { m_SortingOrder = order; }

    const MaterialPtr& SharedMaterial() const { return m_SharedMaterial; }
    void SetSharedMaterial(MaterialPtr material);
    // The renderer's own material (a copy of the shared one made on first call); nullptr when
    // the renderer has none.
    MaterialPtr GetMaterial();
    void SetMaterial(MaterialPtr material);
    // What draws: the own material when made, else the shared one (nullptr: the default).
    const MaterialPtr& MaterialForDrawing() const { return m_OwnMaterial ? m_OwnMaterial : m_SharedMaterial; }

    // The material the scene pass uses when none is set.
    virtual std::string_view DefaultShaderName() const { return Shaders::kSpriteDefault; }
    // The texture this renderer draws with when its material has no "_MainTex".
    virtual TexturePtr DefaultTexture() const { return nullptr; }
    // Appends this renderer's triangles in world space.
    virtual void AppendGeometry(SceneGeometry& out) const = 0;

    // Scene data: "sortingLayer", "sortingOrder", "material": {"shader": NAME, "texture": ASSET,
    // "color": [r, g, b, a]}.
    static void ReadRenderer(Renderer& renderer, const ComponentSettings& settings);

private:
    std::string m_SortingLayer;
    int32_t m_SortingOrder = 0;
    MaterialPtr m_SharedMaterial;
    MaterialPtr m_OwnMaterial;
};

// Draws a triangle mesh with its object's transform.
class MeshRenderer : public Renderer {
public:
    const MeshPtr& GetMesh() const { return m_Mesh; }
    void SetMesh(MeshPtr mesh) { m_Mesh = std::move(mesh); }
    Color GetColor() const { return m_Color; }
    void SetColor(const Color& color) { m_Color = color; }

    std::string_view DefaultShaderName() const override { return Shaders::kUnlitTexture; }
    void AppendGeometry(SceneGeometry& out) const override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<MeshRenderer>(*this); }
    std::string TypeName() const override;

private:
    MeshPtr m_Mesh;
    Color m_Color{};
};

// Draws a sprite at its object, pixelsPerUnit pixels of the sprite to one world unit, placed by
// the sprite's pivot.
class SpriteRenderer : public Renderer {
public:
    static constexpr float kPixelsPerUnit = 100.0f;

    const SpritePtr& GetSprite() const { return m_Sprite; }
    void SetSprite(SpritePtr sprite) { m_Sprite = std::move(sprite); }
    Color GetColor() const { return m_Color; }
    void SetColor(const Color& color) { m_Color = color; }

    TexturePtr DefaultTexture() const override { return m_Sprite ? m_Sprite->texture : nullptr; }
    void AppendGeometry(SceneGeometry& out) const override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<SpriteRenderer>(*this); }
    std::string TypeName() const override;

private:
    SpritePtr m_Sprite;
    Color m_Color{};
};

class ParticleSystemRenderer;

// Implemented by the particle system: fills world-space quads of its live particles for the
// renderer on the same object, honouring its render mode and length scale.
class ParticleGeometrySource {
public:
    virtual ~ParticleGeometrySource() = default;
    virtual void AppendParticleQuads(const ParticleSystemRenderer& renderer, VertexBuffer& worldQuads) const = 0;
};

enum class ParticleRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4 };

// Draws the particles of the particle system on the same object.
class ParticleSystemRenderer : public Renderer {
public:
    ParticleRenderMode RenderMode() const { return m_RenderMode; }
    void SetRenderMode(ParticleRenderMode mode) { m_RenderMode = mode; }
    float LengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }

    std::string_view DefaultShaderName() const override { return Shaders::kParticles; }
    void AppendGeometry(SceneGeometry& out) const override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ParticleSystemRenderer>(*this); }
    std::string TypeName() const override;

private:
    ParticleRenderMode m_RenderMode = ParticleRenderMode::Billboard;
    float m_LengthScale = 2.0f;
    mutable VertexBuffer m_Scratch;  // reused each frame
};

}  // namespace Platform
