/*
 * Keeps a graphic's colour, tint, material and mesh, and defers redrawing through dirty marks.
 * Setters only mark and queue the graphic; the registry's pass later calls CheckRectangle and
 * Rebuild, which refills the mesh through OnPopulateMesh. Marks set while the graphic is disabled
 * are kept but not queued, and OnEnable registers it and marks everything again.
 */
#include "platform/ui/Graphic.h"

#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasRenderer.h"
#include "platform/ui/GraphicRegistry.h"

namespace Platform {

// The registry indices and dirty marks keep their defaults, so the copy starts unregistered and
// fully dirty instead of claiming the original's slot.
Graphic::Graphic(const Graphic& other)
    : Component(other),
      m_Color(other.m_Color),
      m_Tint(other.m_Tint),
      m_RaycastTarget(other.m_RaycastTarget),
      m_FillsMesh(other.m_FillsMesh),
      m_Material(other.m_Material) {}

// The colour is written into the vertices, so a change needs a refill.
void Graphic::SetColor(const Color& color) {
    if (color == m_Color) return;
    m_Color = color;
    SetVerticesDirty();
}

void Graphic::SetAlpha(float alpha) {
    if (alpha == m_Color.a) return;
    m_Color.a = alpha;
    SetVerticesDirty();
}

void Graphic::SetTintColor(const Color& tint) {
    if (tint == m_Tint) return;
    m_Tint = tint;
    SetVerticesDirty();
}

// Null returns the graphic to its default material. The mesh is not refilled for this mark alone.
void Graphic::SetMaterial(MaterialPtr material) {
    m_Material = std::move(material);
    SetMaterialDirty();
}

const MaterialPtr& Graphic::DefaultMaterial() {
    static const MaterialPtr material = Material::Create(Shaders::kUiDefault);
    return material;
}

TexturePtr Graphic::MainTexture() const {
    TexturePtr texture = MaterialForRendering()->MainTexture();
    return texture ? texture : WhiteTexture();
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

// Other steps return with the marks intact. The rectangle is recorded at each fill for
// CheckRectangle to compare against.
void Graphic::Rebuild(CanvasUpdate update) {
    if (update != CanvasUpdate::PreRender) return;
    if (m_VerticesDirty) {
        m_Mesh.Clear();
        m_FilledRect = LocalRect();
        OnPopulateMesh(m_Mesh);
    }
    m_VerticesDirty = m_MaterialDirty = m_LayoutDirty = false;
}

// Sets the mark without queueing, because the registry calls this within its pass, just before it
// tests IsDirty. A width going from 100 to 120 marks it; an unchanged local rectangle does not.
void Graphic::CheckRectangle() {
    const Rect now = LocalRect();
    if (now.min != m_FilledRect.min || now.size != m_FilledRect.size) m_VerticesDirty = true;
}

Rect Graphic::LocalRect() const {
    const UiRect* rect = Object().FindComponent<UiRect>();
    return rect ? rect->LocalRect() : Rect{};
}

void Graphic::OnPopulateMesh(VertexBuffer& mesh) {
    const Rect r = LocalRect();
    mesh.AddRect(r.min, r.Max(), Rgba8::FromColor(DrawColor()), Vec4(0.0f, 0.0f, 1.0f, 1.0f));
}

void Graphic::QueueInRegistry() {
    if (auto* registry = Engine::Current().FindService<GraphicRegistry>()) registry->Queue(*this);
}

// Registration comes first: without a registry index, marking would not queue the graphic.
void Graphic::OnEnable() {
    GraphicRegistry::Current().Add(*this);
    SetAllDirty();
    CanvasRenderer::Current();  // the canvas pass exists from the first graphic on
}

void Graphic::OnDisable() {
    if (auto* registry = Engine::Current().FindService<GraphicRegistry>()) registry->Remove(*this);
}

// Absent keys keep the current values. If no material can be created for the shader, the graphic
// keeps the one it had.
void Graphic::ReadGraphic(Graphic& graphic, const ComponentSettings& s) {
    graphic.SetColor(s.ColorValue("color", graphic.GetColor()));
    graphic.SetRaycastTarget(s.Bool("raycastTarget", graphic.RaycastTarget()));
    if (s.Has("material")) {
        const ComponentSettings m = s.Child("material");
        if (MaterialPtr material = Material::Create(m.String("shader", std::string(Shaders::kUiDefault)))) {
            if (m.Has("texture"))
                material->SetMainTexture(std::static_pointer_cast<const Texture>(m.ResolveAsset("texture", "texture")));
            if (m.Has("color")) material->SetMainColor(m.ColorValue("color"));
            graphic.SetMaterial(std::move(material));
        }
    }
}

std::string Graphic::TypeName() const { return "Graphic"; }

}  // namespace Platform
