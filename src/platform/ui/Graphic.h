// Graphics: UI elements drawn with a colour. Image and Text derive from Graphic, so fades and
// colour tweens treat both alike. raycastTarget says whether pointer events can hit it.
//
// The tint is a second colour that multiplies the graphic's own one when drawn: controls (the
// selectable's colour transition) fade it, so they never overwrite the colour scripts and tweens
// set. DrawColor() is what the canvas draws.
//
// Drawing: a graphic fills a mesh (VertexBuffer, in its UI rectangle's local space) through the
// virtual OnPopulateMesh, run by Rebuild in the UiRebuild phase while the graphic is marked dirty
// (a changed colour, rectangle, sprite, text ... marks it; code that changes what the mesh shows
// calls SetVerticesDirty). The UI canvas then draws the mesh with MaterialForRendering() and
// MainTexture(), in hierarchy order.
#pragma once

#include <cstdint>

#include "platform/render/Material.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Math.h"
#include "platform/scene/SceneStamp.h"
#include "platform/ui/UiRect.h"

namespace Platform {

// The rebuild step a graphic is asked for; meshes are filled in PreRender.
enum class CanvasUpdate { Prelayout, Layout, PostLayout, PreRender, LatePreRender };

class Graphic : public Component {
public:
    Graphic() = default;
    Graphic(const Graphic& other);  // settings only; the copy fills its own mesh

    Color GetColor() const { return m_Color; }
    void SetColor(const Color& color);
    float Alpha() const { return m_Color.a; }
    void SetAlpha(float alpha);

    Color TintColor() const { return m_Tint; }
    void SetTintColor(const Color& tint);
    Color DrawColor() const {
        return Color{m_Color.r * m_Tint.r, m_Color.g * m_Tint.g, m_Color.b * m_Tint.b, m_Color.a * m_Tint.a};
    }

    bool RaycastTarget() const { return m_RaycastTarget; }
    void SetRaycastTarget(bool value) {
        m_RaycastTarget = value;
        SceneStamp::Bump();
    }

    // ---- drawing ----
    // The material set on this graphic (nullptr: none, the default UI material draws).
    const MaterialPtr& GetMaterial() const { return m_Material; }
    void SetMaterial(MaterialPtr material);
    const MaterialPtr& MaterialForRendering() const { return m_Material ? m_Material : DefaultGraphicMaterial(); }
    // The shared "UI/Default" material.
    static const MaterialPtr& DefaultMaterial();
    // What draws without a material set: DefaultMaterial(), texts their own.
    virtual const MaterialPtr& DefaultGraphicMaterial() const { return DefaultMaterial(); }
    // The texture the mesh is drawn with: by default the material's "_MainTex", else white.
    virtual TexturePtr MainTexture() const;

    void SetAllDirty();
    void SetVerticesDirty() {
        m_VerticesDirty = true;
        Queue();
    }
    void SetMaterialDirty() {
        m_MaterialDirty = true;
        Queue();
    }
    void SetLayoutDirty() {
        m_LayoutDirty = true;
        Queue();
    }
    bool IsVerticesDirty() const { return m_VerticesDirty; }
    bool IsDirty() const { return m_VerticesDirty || m_MaterialDirty || m_LayoutDirty; }

    // The rebuild of a dirty graphic: refills the mesh when its geometry is dirty, then clears
    // the dirty marks. The UiRebuild phase calls it with PreRender.
    virtual void Rebuild(CanvasUpdate update);
    // The mesh as last filled.
    const VertexBuffer& Mesh() const { return m_Mesh; }
    // Marks the geometry dirty when the rectangle changed since the last fill (the UiRebuild
    // phase asks the enabled graphics at and below every resized rectangle, so resizing a
    // rectangle redraws it).
    virtual void CheckRectangle();

    // False for a graphic that never fills a mesh (an invisible hit area): the UI rebuild skips
    // it and the canvas has nothing to draw for it, while raycasts still find it.
    bool FillsMesh() const { return m_FillsMesh; }

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    // Reads the settings every graphic shares ("color" [r,g,b,a], "raycastTarget",
    // "material": {"shader": NAME}).
    static void ReadGraphic(Graphic& graphic, const ComponentSettings& settings);

protected:
    // Set once by the constructor of a type that never fills a mesh.
    explicit Graphic(bool fillsMesh) : m_FillsMesh(fillsMesh) {}

    // Fills the mesh (cleared before the call). The default is the rectangle in DrawColor().
    virtual void OnPopulateMesh(VertexBuffer& mesh);
    // The rectangle in local space (the whole graphic without a UI rectangle: empty).
    Rect LocalRect() const;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class GraphicRegistry;
    friend class UiRaycaster;
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    // Into the registry's list of dirty graphics, once, while enabled.
    void Queue() {
        if (!m_Queued && m_RegistryIndex != kNoIndex) QueueInRegistry();
    }
    void QueueInRegistry();

    Color m_Color{};
    Color m_Tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_RaycastTarget = true;
    bool m_FillsMesh = true;
    MaterialPtr m_Material;
    VertexBuffer m_Mesh;
    Rect m_FilledRect;
    bool m_VerticesDirty = true;
    bool m_MaterialDirty = true;
    bool m_LayoutDirty = true;
    bool m_Queued = false;                  // in the registry's dirty list
    uint32_t m_RegistryIndex = kNoIndex;    // in the registry's list of enabled graphics
    uint32_t m_RaycastIndex = kNoIndex;     // in the raycaster's target list when it is a target
    uint32_t m_RebuiltPass = 0;             // the registry's pass that last rebuilt it
};

}  // namespace Platform
