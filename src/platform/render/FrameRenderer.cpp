/*
 * Draws the scene and then the overlay passes to the screen, and reads the screen back as pixels
 * or a PNG file. While screen drawing is on, a Render phase hook calls DrawFrame(), which binds
 * and clears the screen and hands one ScreenTarget to DrawScene() and to each pass. DrawScene()
 * collects the enabled renderers, sorts them and merges neighbours with equal state into shared
 * draw calls. Reading back binds the screen again by itself and draws nothing.
 */
#include "platform/render/FrameRenderer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>

#include "platform/loop/Input.h"
#include "platform/render/Gpu.h"
#include "platform/render/PngFile.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

void CollectRenderers(const SceneObject& object, std::vector<Renderer*>& out);

}  // namespace

FrameRenderer::FrameRenderer(Engine& engine) : m_Engine(engine) {}

FrameRenderer::~FrameRenderer() {
    // The hook's lambda holds this, so it must not outlive the renderer.
    if (m_RenderHook) m_Engine.RemovePhaseHook(m_RenderHook);
}

FrameRenderer& FrameRenderer::Current() { return Engine::Current().Service<FrameRenderer>(); }

// Can be repeated: a non-zero m_RenderHook means the hook is in place, so a second call with true
// adds no other. Returns false only when drawing is asked for and the GPU is not ready.
bool FrameRenderer::SetScreenDrawing(bool on) {
    if (!on) {
        if (m_RenderHook) m_Engine.RemovePhaseHook(m_RenderHook);
        m_RenderHook = 0;
        return true;
    }
    if (!Gpu::Ready()) return false;
    if (!m_RenderHook) m_RenderHook = m_Engine.AddPhaseHook(FramePhase::Render, [this] { DrawFrame(); });
    return true;
}

OverlayPassId FrameRenderer::AddOverlayPass(std::function<void(const ScreenTarget&)> pass) {
    m_Passes.push_back({m_NextPassId, std::move(pass)});
    // Returns the id just stored and then moves on, so ids are not reused after a removal. Passes
    // draw in the order they were added.
    return m_NextPassId++;
}

void FrameRenderer::RemoveOverlayPass(OverlayPassId id) {
    std::erase_if(m_Passes, [id](const Pass& p) { return p.id == id; });
}

const MaterialPtr& FrameRenderer::DefaultMaterial(std::string_view shaderName) {
    // Shared by all instances. The transparent std::less<> lets find() take the string_view
    // without building a string, and map nodes do not move, so the returned reference stays valid
    // as entries are added.
    static std::map<std::string, MaterialPtr, std::less<>> materials;  // a handful, made once each
    auto found = materials.find(shaderName);
    if (found == materials.end()) found = materials.emplace(std::string(shaderName), Material::Create(shaderName)).first;
    return found->second;
}

bool FrameRenderer::DrawFrame() {
    Gpu::Collect();
    ScreenTarget target;
    // At least one pixel each way, because DrawScene() divides by the height and a projection of
    // zero width or height is undefined.
    target.width = std::max(1, Input::Current().ScreenWidth());
    target.height = std::max(1, Input::Current().ScreenHeight());
    target.pixelProjection = glm::ortho(0.0f, float(target.width), 0.0f, float(target.height), -1000.0f, 1000.0f);
    Gpu::BindTarget(Gpu::ScreenFramebuffer(target.width, target.height), target.width, target.height);
    // The scissor box also limits a clear, so one left on would leave part of the screen
    // uncleared.
    Gpu::SetScissor(false);
    Gpu::Clear(true, m_Camera.background, true);
    DrawScene(target);
    for (size_t i = 0; i < m_Passes.size(); ++i) m_Passes[i].draw(target);
    Gpu::SetScissor(false);
    return Gpu::Ready();
}

void FrameRenderer::DrawScene(const ScreenTarget& target) {
    std::vector<Renderer*>& found = m_Found;
    found.clear();
    for (const auto& root : Scene::Current().Roots()) CollectRenderers(*root, found);
    m_Renderers.clear();
    for (uint32_t i = 0; i < found.size(); ++i)
        m_Renderers.push_back({found[i], found[i]->SortingLayerIndex(), found[i]->SortingOrder(), i});
    // Sorts by layer, then order, then place in the scene walk. std::sort does not keep equal
    // elements in order, so without the walk index overlapping renderers could swap from frame to
    // frame.
    std::sort(m_Renderers.begin(), m_Renderers.end(), [](const Entry& a, const Entry& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.walk < b.walk;
    });

    const float aspect = float(target.width) / float(target.height);
    // The camera fixes the visible height and the width follows the window: a half height of 5 at
    // 1920 by 1080 shows 10 units by about 17.8.
    const float h = m_Camera.viewHalfHeight, w = h * aspect;
    const Mat4 projection =
        glm::ortho(m_Camera.center.x - w, m_Camera.center.x + w, m_Camera.center.y - h, m_Camera.center.y + h, -1000.0f, 1000.0f);

    // Consecutive renderers with the same shader, texture and colour draw in one call.
    const Shader* batchShader = nullptr;
    unsigned batchTexture = 0;
    Color batchColor;
    auto flush = [&] {
        if (batchShader && !m_Geometry.indices.empty()) {
            Gpu::UseShader(*batchShader, projection, batchTexture, batchColor);
            Gpu::DrawTriangles(m_Geometry.vertices.data(), m_Geometry.vertices.size(), m_Geometry.indices.data(),
                               m_Geometry.indices.size());
        }
        m_Geometry.Clear();
    };
    // Only neighbours in the sorted order are merged, since pulling others together would change
    // what covers what: textures A, A, B, A take three draws. Different materials still merge if
    // shader, texture and colour are equal.
    for (const Entry& entry : m_Renderers) {
        const Renderer& renderer = *entry.renderer;
        const MaterialPtr& material = renderer.MaterialForDrawing() ? renderer.MaterialForDrawing()
                                                                   : DefaultMaterial(renderer.DefaultShaderName());
        if (!material || material->GetShader().Hidden()) continue;
        TexturePtr texture = material->MainTexture();
        if (!texture) texture = renderer.DefaultTexture();
        unsigned name = texture ? texture->GpuTexture() : 0;
        if (!name) name = WhiteTexture()->GpuTexture();
        const Shader* shader = &material->GetShader();
        const Color color = material->GetMainColor();
        if (shader != batchShader || name != batchTexture || !(color == batchColor)) {
            // Draws what was gathered under the old state before the batch variables change. For
            // the first renderer batchShader is null, so nothing is drawn.
            flush();
            batchShader = shader;
            batchTexture = name;
            batchColor = color;
        }
        renderer.AppendGeometry(m_Geometry);
    }
    // The last batch has no state change after it to send it off.
    flush();
}

PixelRegion FrameRenderer::ReadScreen(int x, int y, int width, int height) const {
    PixelRegion region{x, y, width, height, {}};
    if (width <= 0 || height <= 0) return region;
    const int w = std::max(1, Input::Current().ScreenWidth()), h = std::max(1, Input::Current().ScreenHeight());
    region.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    Gpu::BindTarget(Gpu::ScreenFramebuffer(w, h), w, h);
    // Empty pixels tell the caller that the read failed; a width or height of zero or less gives
    // the same result above.
    if (!Gpu::ReadPixels(x, y, width, height, region.pixels.data())) region.pixels.clear();
    return region;
}

bool FrameRenderer::WriteScreenPng(const std::string& path, std::string& error) const {
    const int w = std::max(1, Input::Current().ScreenWidth()), h = std::max(1, Input::Current().ScreenHeight());
    PixelRegion screen = ReadScreen(0, 0, w, h);
    if (screen.Empty()) {
        error = "nothing draws: " + Gpu::FailureReason();
        return false;
    }
    for (Rgba8& c : screen.pixels) c.a = 255;  // what the screen shows is opaque
    return WritePng(path, screen, &error);
}

namespace {

// Walks depth first, an object's own renderers before its children's, which sets the order used
// for ties. An object that is switched off hides its whole subtree, a disabled renderer only
// itself. The raw pointers own nothing, so DrawScene() collects them anew each time.
void CollectRenderers(const SceneObject& object, std::vector<Renderer*>& out) {
    if (!object.SwitchedOn()) return;
    for (const auto& component : object.Components())
        if (auto* renderer = dynamic_cast<Renderer*>(component.get()))
            if (renderer->Enabled()) out.push_back(renderer);
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) CollectRenderers(*child, out);
}

}  // namespace
}  // namespace Platform
