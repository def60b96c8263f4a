/*
 * Turns renderer components into world-space triangles and reads their settings from scene data.
 * Each AppendGeometry adds to a SceneGeometry that may already hold other renderers' vertices, so
 * indices are offset by the vertex count found on entry. The base class holds the sorting and the
 * material pair, in which an own material takes precedence over the shared one.
 */
#include "platform/render/Renderer.h"

#include "platform/loop/Log.h"
#include "platform/render/SortingLayers.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

void SceneGeometry::AppendQuads(const UiVertex* quadVertices, size_t vertexCount) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), quadVertices, quadVertices + vertexCount);
    // With 8 vertices already present, the first quad gets indices 8, 9, 10 and 10, 11, 8.
    // Vertices left over after the last full four are stored but get no triangle.
    for (uint32_t v = 0; v + 3 < vertexCount; v += 4) {
        const uint32_t q = base + v;
        indices.insert(indices.end(), {q, q + 1, q + 2, q + 2, q + 3, q});
    }
}

Renderer::Renderer() : m_SortingLayer(SortingLayers::kDefault) {}

// A copy shares the shared material but gets its own duplicate of the own material, so changing
// one renderer's colour later does not show on its clone.
Renderer::Renderer(const Renderer& other)
    : Component(other),
      m_SortingLayer(other.m_SortingLayer),
      m_SortingOrder(other.m_SortingOrder),
      m_SharedMaterial(other.m_SharedMaterial),
      m_OwnMaterial(other.m_OwnMaterial ? std::make_shared<Material>(*other.m_OwnMaterial) : nullptr) {}

void Renderer::SetSortingLayerName(std::string_view name) {
    if (SortingLayers::IndexOf(name) < 0) {
        Log::Error("Renderer: no sorting layer named \"" + std::string(name) + "\", drawn on \"" +
                   std::string(SortingLayers::kDefault) + "\"");
        m_SortingLayer = SortingLayers::kDefault;
        return;
    }
    m_SortingLayer = name;
}

// The stored name may have dropped out of the layer list since it was set; a negative index then
// becomes 0, the first layer.
int Renderer::SortingLayerIndex() const { return std::max(SortingLayers::IndexOf(m_SortingLayer), 0); }

// The own copy has to go, since MaterialForDrawing prefers it and would keep drawing the old
// material.
void Renderer::SetSharedMaterial(MaterialPtr material) {
    m_SharedMaterial = std::move(material);
    m_OwnMaterial.reset();
}

MaterialPtr Renderer::GetMaterial() {
    if (!m_OwnMaterial && m_SharedMaterial) m_OwnMaterial = std::make_shared<Material>(*m_SharedMaterial);
    return m_OwnMaterial;
}

// Both pointers end up on the same object, so a later GetMaterial returns the given instance
// without copying it. Passing null clears both.
void Renderer::SetMaterial(MaterialPtr material) {
    m_OwnMaterial = std::move(material);
    m_SharedMaterial = m_OwnMaterial;
}

// Keys that are absent leave the renderer's current values alone. A material without "shader" uses
// the renderer type's own default, and when Material::Create gives null the previous material
// stays.
void Renderer::ReadRenderer(Renderer& renderer, const ComponentSettings& s) {
    if (s.Has("sortingLayer")) renderer.SetSortingLayerName(s.String("sortingLayer"));
    renderer.SetSortingOrder(s.Int("sortingOrder", renderer.SortingOrder()));
    if (s.Has("material")) {
        const ComponentSettings m = s.Child("material");
        if (MaterialPtr material = Material::Create(m.String("shader", std::string(renderer.DefaultShaderName())))) {
            if (m.Has("texture"))
                material->SetMainTexture(std::static_pointer_cast<const Texture>(m.ResolveAsset("texture", "texture")));
            if (m.Has("color")) material->SetMainColor(m.ColorValue("color"));
            renderer.SetSharedMaterial(std::move(material));
        }
    }
}

namespace {

// Appends first and then transforms in place, starting at the old vertex count, because earlier
// vertices are already in world space and must not be moved again.
void AppendTransformed(SceneGeometry& out, const Mat4& toWorld, const UiVertex* local, size_t count) {
    const size_t first = out.vertices.size();
    out.AppendQuads(local, count);
    for (size_t i = first; i < out.vertices.size(); ++i)
        out.vertices[i].position = Vec3(toWorld * Vec4(out.vertices[i].position, 1.0f));
}

}  // namespace

void MeshRenderer::AppendGeometry(SceneGeometry& out) const {
    if (!m_Mesh) return;
    const Mat4 toWorld = Object().LocalToWorld();
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    const Rgba8 tint = Rgba8::FromColor(m_Color);
    for (size_t i = 0; i < m_Mesh->vertices.size(); ++i) {
        UiVertex v;
        v.position = Vec3(toWorld * Vec4(m_Mesh->vertices[i], 1.0f));
        v.uv = i < m_Mesh->uv.size() ? m_Mesh->uv[i] : Vec2(0.0f);
        // Vertices beyond the end of the uv or colour list get uv (0, 0) or a default Rgba8. The
        // tint multiplies per channel in integers, rounding down: 128 tinted by 128 gives 16384 /
        // 255 = 64.
        const Rgba8 c = i < m_Mesh->colors.size() ? m_Mesh->colors[i] : Rgba8{};
        v.color = {uint8_t(c.r * tint.r / 255), uint8_t(c.g * tint.g / 255), uint8_t(c.b * tint.b / 255),
                   uint8_t(c.a * tint.a / 255)};
        out.vertices.push_back(v);
    }
    for (uint32_t index : m_Mesh->triangles)
        if (index < m_Mesh->vertices.size()) out.indices.push_back(base + index);
}

void SpriteRenderer::AppendGeometry(SceneGeometry& out) const {
    if (!m_Sprite) return;
    const Vec2 size = Vec2(float(m_Sprite->rect.width), float(m_Sprite->rect.height)) / kPixelsPerUnit;
    // The pivot is a fraction of the size and lands on the object's origin: a 200 x 100 pixel
    // sprite is 2 x 1 units, and pivot (0.5, 0.5) puts its corners at (-1, -0.5) and (1, 0.5).
    const Vec2 min = -m_Sprite->pivot * size;
    VertexBuffer quad;
    quad.AddRect(min, min + size, Rgba8::FromColor(m_Color), m_Sprite->OuterUv());
    AppendTransformed(out, Object().LocalToWorld(), quad.Vertices().data(), quad.VertexCount());
}

// Collects quads from the enabled sources on the same object. They arrive in world space, so no
// object transform is applied here. The scratch buffer is cleared first, or the previous call's
// particles would be drawn again.
void ParticleSystemRenderer::AppendGeometry(SceneGeometry& out) const {
    m_Scratch.Clear();
    for (const auto& component : Object().Components())
        if (auto* source = dynamic_cast<const ParticleGeometrySource*>(component.get()))
            if (component->Enabled()) source->AppendParticleQuads(*this, m_Scratch);
    out.AppendQuads(m_Scratch.Vertices().data(), m_Scratch.VertexCount());
}

namespace {

void ReadMeshRenderer(MeshRenderer& r, const ComponentSettings& s) {
    Renderer::ReadRenderer(r, s);
    // This colour tints the vertices; the "color" inside "material" is set on the material
    // separately.
    r.SetColor(s.ColorValue("color", r.GetColor()));
    if (s.Has("quad")) {
        const Vec2 size = s.Vector2("quad", Vec2(1.0f));
        r.SetMesh(Mesh::Quad(size.x, size.y));
    }
}

void ReadSpriteRenderer(SpriteRenderer& r, const ComponentSettings& s) {
    Renderer::ReadRenderer(r, s);
    r.SetColor(s.ColorValue("color", r.GetColor()));
    if (s.Has("sprite")) r.SetSprite(std::static_pointer_cast<const Sprite>(s.ResolveAsset("sprite", "sprite")));
}

void ReadParticleSystemRenderer(ParticleSystemRenderer& r, const ComponentSettings& s) {
    Renderer::ReadRenderer(r, s);
    r.SetRenderMode(static_cast<ParticleRenderMode>(s.Int("renderMode", int(r.RenderMode()))));
    r.SetLengthScale(s.Float("lengthScale", r.LengthScale()));
}

}  // namespace

// The registered names equal what TypeName returns for each class below; keep the two in step.
void RegisterRendererTypes() {
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer", ReadMeshRenderer);
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer", ReadSpriteRenderer);
    ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer", ReadParticleSystemRenderer);
}

std::string MeshRenderer::TypeName() const { return "MeshRenderer"; }
std::string SpriteRenderer::TypeName() const { return "SpriteRenderer"; }
std::string ParticleSystemRenderer::TypeName() const { return "ParticleSystemRenderer"; }

}  // namespace Platform
