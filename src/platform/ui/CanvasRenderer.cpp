/*
 * Turns the graphics below each root canvas into quads in one shared vertex list and draws them in
 * batches. Walk hands transform, alpha and clip down the tree by value, so siblings do not affect
 * each other. Append adds a graphic's vertices to the pending batch; Flush draws that batch when
 * the shader, texture, colour or clip changes, and once more at the end. The target is held only
 * while Draw runs, and Flush needs it, so Walk and Append must be reached through Draw.
 */
#include "platform/ui/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Gpu.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/UiRect.h"

namespace Platform {
void RegisterCanvasRendererTypes() {
    ComponentRegistry::Register<RectMask>("RectMask");
}

namespace {

// Scaling the rotation's columns applies scale first, then rotation; the fourth column adds the
// position last.
Mat4 LocalMatrix(const SceneObject& object) {
    Mat4 m = glm::mat4_cast(object.LocalRotation());
    const Vec3 s = object.LocalScale();
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vec4(object.LocalPosition(), 1.0f);
    return m;
}

}  // namespace

std::string RectMask::TypeName() const { return "RectMask"; }

CanvasRenderer::CanvasRenderer(Engine&)
    : m_Frame(FrameRenderer::Current()),
      m_Pass(m_Frame.AddOverlayPass([this](const ScreenTarget& target) { Draw(target); })) {}

// The pass's callback captures this object, so it must not outlive it.
CanvasRenderer::~CanvasRenderer() { m_Frame.RemoveOverlayPass(m_Pass); }

CanvasRenderer& CanvasRenderer::Current() { return Engine::Current().Service<CanvasRenderer>(); }

void CanvasRenderer::Draw(const ScreenTarget& target) {
    m_Target = &target;
    m_DrawCalls = 0;
    m_Vertices.clear();
    // A null shader matches no graphic, so the first Append sets the whole batch state, and its
    // Flush draws nothing.
    m_Shader = nullptr;
    m_Clip = Clip{};
    Canvas::RootsInDrawOrder(m_Roots);
    for (Canvas* canvas : m_Roots) {
        // Must come before Walk, which reads the canvas object's local transform to build every
        // matrix below it.
        canvas->FitScreen();
        SceneObject& object = canvas->Object();
        const SceneObject* parent = object.Parent().Get();
        Walk(object, parent ? parent->LocalToWorld() : Mat4(1.0f), 1.0f, Clip{});
    }
    Flush();
    // Otherwise the last batch's clip would still limit whatever is drawn next.
    Gpu::SetScissor(false);
    m_Target = nullptr;
}

void CanvasRenderer::Walk(SceneObject& object, const Mat4& parentWorld, float alpha, Clip clip) {
    if (!object.SwitchedOn()) return;
    const Mat4 world = parentWorld * LocalMatrix(object);
    // Groups and masks are gathered before any graphic is appended, so they apply to the object's
    // own graphics whatever the component order.
    for (const auto& component : object.Components()) {
        if (!component->Enabled() || component->IsDestroyPending()) continue;
        if (auto* group = dynamic_cast<CanvasGroup*>(component.get())) {
            alpha *= group->Alpha();
        } else if (dynamic_cast<RectMask*>(component.get())) {
            if (const UiRect* rect = object.FindComponent<UiRect>()) {
                const Rect local = rect->LocalRect();
                const Vec2 a = Vec2(world * Vec4(local.min, 0.0f, 1.0f)), b = Vec2(world * Vec4(local.Max(), 0.0f, 1.0f));
                // A negative scale swaps the corners, so they are sorted again.
                const Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
                Clip mask{true, int(std::floor(lo.x + 0.5f)), int(std::floor(lo.y + 0.5f)), 0, 0};
                // The edges are rounded, not the size, so masks that share an edge meet without a
                // gap: 10.4 to 20.6 gives x 10 and width 21 - 10 = 11.
                mask.width = int(std::floor(hi.x + 0.5f)) - mask.x;
                mask.height = int(std::floor(hi.y + 0.5f)) - mask.y;
                if (clip.on) {
                    // A nested mask can only narrow the clip: 0 to 100 outside and 80 to 150
                    // inside leave x 80, width 20. Masks that do not overlap give 0, which ends
                    // the walk below.
                    const int x1 = std::min(clip.x + clip.width, mask.x + mask.width);
                    const int y1 = std::min(clip.y + clip.height, mask.y + mask.height);
                    mask.x = std::max(clip.x, mask.x);
                    mask.y = std::max(clip.y, mask.y);
                    mask.width = std::max(0, x1 - mask.x);
                    mask.height = std::max(0, y1 - mask.y);
                }
                clip = mask;
            }
        }
    }
    if (alpha <= 0.0f || (clip.on && (clip.width <= 0 || clip.height <= 0))) return;  // nothing below shows
    for (const auto& component : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()))
            if (graphic->Enabled() && !graphic->IsDestroyPending()) Append(*graphic, world, alpha, clip);
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) Walk(*child, world, alpha, clip);
}

void CanvasRenderer::Append(Graphic& graphic, const Mat4& world, float alpha, const Clip& clip) {
    if (graphic.IsDirty()) graphic.Rebuild(CanvasUpdate::PreRender);  // drawn before any UI rebuild
    const VertexBuffer& mesh = graphic.Mesh();
    if (mesh.Empty()) return;
    const MaterialPtr& material = graphic.MaterialForRendering();
    if (!material || material->GetShader().Hidden()) return;
    const TexturePtr texture = graphic.MainTexture();
    unsigned name = texture ? texture->GpuTexture() : 0;
    // Graphics without a usable texture all take the white one, so they can also share a batch.
    if (!name) name = WhiteTexture()->GpuTexture();
    const Shader* shader = &material->GetShader();
    const Color color = material->GetMainColor();
    if (shader != m_Shader || name != m_Texture || !(color == m_Color) || !(clip == m_Clip)) {
        // The pending vertices belong to the old state, so they are drawn before it is
        // overwritten.
        Flush();
        m_Shader = shader;
        m_Texture = name;
        m_Color = color;
        m_Clip = clip;
    }
    const size_t first = m_Vertices.size();
    // Works on a copy: placing and fading the vertices leaves the graphic's own mesh as it was for
    // the next frame.
    m_Vertices.insert(m_Vertices.end(), mesh.Vertices().begin(), mesh.Vertices().end());
    const bool fade = alpha < 1.0f;
    for (size_t i = first; i < m_Vertices.size(); ++i) {
        UiVertex& v = m_Vertices[i];
        v.position = Vec3(world * Vec4(v.position, 1.0f));
        // A vertex alpha of 200 under a group alpha of 0.5 becomes 100.
        if (fade) v.color.a = uint8_t(std::lround(float(v.color.a) * alpha));
    }
}

void CanvasRenderer::Flush() {
    if (m_Shader && m_Vertices.size() >= 4) {
        Gpu::SetScissor(m_Clip.on, m_Clip.x, m_Clip.y, m_Clip.width, m_Clip.height);
        Gpu::UseShader(*m_Shader, m_Target->pixelProjection, m_Texture, m_Color);
        Gpu::DrawQuads(m_Vertices.data(), m_Vertices.size() / 4);
        ++m_DrawCalls;
    }
    m_Vertices.clear();
}

}  // namespace Platform
