/*
 * Collects quad vertices on the CPU and draws them in one call when End runs, with whatever
 * target, matrix, shader, texture and material colour are current at that moment. The functions
 * share one state object reached through S(), so calls from different places affect each other. A
 * caller sets the target, matrix and material before End and restores the matrix only after it.
 */
#include "platform/render/Immediate.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/render/Gpu.h"
#include "platform/render/Material.h"

namespace Platform::Immediate {
namespace {

struct State {
    RenderTexture* target = nullptr;
    Mat4 matrix{1.0f};
    std::vector<Mat4> stack;
    const Shader* shader = nullptr;
    TexturePtr texture;
    Platform::Color materialColor;
    bool inQuads = false;
    Vec2 uv{0.0f};
    Rgba8 color;
    std::vector<UiVertex> vertices;
};

// The first call creates the state and registers ResetState with the engine; the static
// initialiser makes that happen once, however often S() runs.
State& S() {
    static State state;
    static const bool hooked = [] {
        Engine::AddResetHook(ResetState);
        return true;
    }();
    (void)hooked;
    return state;
}

// Binds the current target; false when a render texture target has no framebuffer.
bool BindCurrentTarget() {
    State& s = S();
    if (s.target) {
        const unsigned framebuffer = s.target->Framebuffer();
        if (!framebuffer) return false;
        Gpu::BindTarget(framebuffer, s.target->width, s.target->height);
    } else {
        const int w = Input::Current().ScreenWidth(), h = Input::Current().ScreenHeight();
        Gpu::BindTarget(Gpu::ScreenFramebuffer(w, h), w, h);
    }
    return true;
}

}  // namespace

void SetRenderTarget(RenderTexture* target) { S().target = target; }
RenderTexture* RenderTarget() { return S().target; }

void PushMatrix() { S().stack.push_back(S().matrix); }

void PopMatrix() {
    State& s = S();
    if (s.stack.empty()) {
        Log::Error("Immediate: PopMatrix without a PushMatrix");
        return;
    }
    s.matrix = s.stack.back();
    s.stack.pop_back();
}

void LoadOrtho() { S().matrix = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f); }
void LoadMatrix(const Mat4& matrix) { S().matrix = matrix; }
const Mat4& CurrentMatrix() { return S().matrix; }
int MatrixDepth() { return static_cast<int>(S().stack.size()); }

void Clear(bool clearDepth, bool clearColor, const Platform::Color& color) {
    if (BindCurrentTarget()) Gpu::Clear(clearColor, color, clearDepth);
}

void BeginQuads() {
    State& s = S();
    // A second BeginQuads without an End drops the vertices gathered so far.
    s.inQuads = true;
    s.vertices.clear();
    s.uv = Vec2(0.0f);
    s.color = Rgba8{};
}

void TexCoord(float u, float v) { S().uv = {u, v}; }
void Color(const Platform::Color& color) { S().color = Rgba8::FromColor(color); }

void Vertex(float x, float y, float z) {
    State& s = S();
    if (s.inQuads) s.vertices.push_back({{x, y, z}, s.color, s.uv});
}

void End() {
    State& s = S();
    if (!s.inQuads) return;
    s.inQuads = false;
    // Integer division drops an incomplete last quad: 6 vertices draw 1 quad and the last 2 are
    // ignored.
    const size_t quads = s.vertices.size() / 4;
    if (quads == 0 || !s.shader || s.shader->Hidden() || !BindCurrentTarget()) return;
    const Texture* texture = s.texture ? s.texture.get() : WhiteTexture().get();
    unsigned name = texture->GpuTexture();
    // A texture that has no GPU name is replaced by the white one, just as an unset texture is.
    if (!name) name = WhiteTexture()->GpuTexture();
    Gpu::UseShader(*s.shader, s.matrix, name, s.materialColor);
    Gpu::DrawQuads(s.vertices.data(), quads);
}

void UseMaterial(const Material& material) {
    State& s = S();
    // The shader is kept as a bare pointer, so it must outlive its use here, while the texture
    // handle shares ownership. Texture and colour are read now: later changes to the material show
    // only after another call.
    s.shader = &material.GetShader();
    s.texture = material.MainTexture();
    s.materialColor = material.GetMainColor();
}

void ResetState() {
    State& s = S();
    s.target = nullptr;
    s.matrix = Mat4(1.0f);
    s.stack.clear();
    s.shader = nullptr;
    s.texture.reset();
    s.inQuads = false;
    s.vertices.clear();
}

}  // namespace Platform::Immediate
