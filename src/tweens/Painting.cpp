/*
 * Turns pointer positions into brush stamps on a render texture and keeps that texture showing on
 * a raw image. The start step measures the image and makes the surface, whose existence is what
 * later calls test before they draw. An input is brought into canvas units, queued as one stamp or
 * a curve of them in m_PendingStamps, then drawn as one batch that empties the queue. Stroke state
 * stays in fields between inputs, so a stroke must be ended before the next begins, or the curve
 * joins the two.
 */
#include "tweens/Painting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/loop/Random.h"
#include "platform/render/Immediate.h"
#include "platform/render/PngFile.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Framework {
namespace {

using Platform::Vec2;
using Platform::Vec3;

constexpr Platform::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Truncates toward zero, NaN to 0 and out-of-range values to the nearest integer bound.
int32_t ToInt(float value) {
    if (std::isnan(value)) return 0;
    // INT32_MAX as a float rounds up to 2147483648, one past the range, so the test is >= and not
    // >. NaN fails both comparisons and is caught first; casting it would be undefined.
    if (value >= static_cast<float>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<float>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Draws into `target` for the scope, then puts back the target it found.
class TargetScope {
public:
    explicit TargetScope(Platform::RenderTexture& target) : m_Previous(Platform::Immediate::RenderTarget()) {
        Platform::Immediate::SetRenderTarget(&target);
        Platform::Immediate::PushMatrix();
    }
    // Undoes the constructor in reverse order. A copied scope would pop the matrix twice, hence
    // the deleted copies.
    ~TargetScope() {
        Platform::Immediate::PopMatrix();
        Platform::Immediate::SetRenderTarget(m_Previous);
    }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    Platform::RenderTexture* m_Previous;
};

// Each current value doubles as the fallback, so a key absent from the scene data keeps the
// member's default. Missing references are not reported here but in OnStart.
void ReadPainting(Painting& painting, const Platform::ComponentSettings& settings) {
    // "mat": {"shader": name}, the brush shader unless another is named.
    if (settings.Has("mat"))
        painting.mat = Platform::Material::Create(
            settings.Child("mat").String("shader", std::string(Platform::Shaders::kBrush)));
    painting.brushTypeTexture =
        std::static_pointer_cast<const Platform::Texture>(settings.ResolveAsset("brushTypeTexture", "texture"));
    if (auto* raw = settings.Ref<Platform::RawImage>("raw")) painting.raw = Platform::Handle<Platform::RawImage>(raw);
    painting.originScale = settings.Float("originScale", painting.originScale);
    painting.brushColor = settings.ColorValue("brushColor", painting.brushColor);
    painting.num = settings.Int("num", painting.num);
}

}  // namespace

void RegisterTweenComponents() { Platform::ComponentRegistry::Register<Painting>("Painting", ReadPainting); }

std::string Painting::TypeName() const {
    return "Painting";
}

// ---- start and frame ----

void Painting::OnStart() {
    std::string missing;
    auto need = [&missing](bool set, const char* name) {
        if (!set) missing += (missing.empty() ? "" : ", ") + std::string(name);
    };
    need(mat != nullptr, "mat");
    need(brushTypeTexture != nullptr, "brushTypeTexture");
    need(static_cast<bool>(raw), "raw");
    if (!missing.empty()) {
        Platform::Log::Error("Painting Error : " + missing + " not set on '" + Object().Name() + "'");
        return;
    }
    auto* rect = raw->Object().FindComponent<Platform::UiRect>();
    const Vec2 size = rect ? rect->Size() : Vec2(0.0f);
    const Vec2 anchored = rect ? rect->AnchorOffset() : Vec2(0.0f);
    m_RawWidth = size.x;
    m_RawHeight = size.y;
    // The image's lower left corner in canvas units, with its anchor offset taken from the canvas
    // centre. An 800x600 image at offset (0, 0) on a 1920x1080 canvas gives (-400, -300) + (960,
    // 540) = (560, 240).
    m_RawMousePosition = Vec2(anchored.x - m_RawWidth / 2, anchored.y - m_RawHeight / 2) + CanvasSize() / 2.0f;
    const int width = ToInt(m_RawWidth), height = ToInt(m_RawHeight);
    // Also catches an image without a UiRect, whose size was set to 0, and sides below 1, which
    // truncate to 0. DrawBrush later divides by both sides.
    if (width <= 0 || height <= 0) {
        Platform::Log::Error("Painting Error : raw has no area on '" + Object().Name() + "'");
        return;
    }
    m_TexRender = std::make_shared<Platform::RenderTexture>(width, height, 24, Platform::RenderTextureFormat::ARGB32);
    Clear(*m_TexRender);
}

void Painting::OnUpdate() { DrawImage(); }

void Painting::DrawImage() {
    // The surface is bound again on every update, so another texture put on the raw image lasts
    // only until the next one.
    if (!m_TexRender || !raw) return;
    raw->SetTexture(m_TexRender);
    if (const Platform::MaterialPtr& material = raw->GetMaterial())
        material->SetTexture(Platform::Material::kMainTex, m_TexRender);
}

// ---- strokes ----

void Painting::OnMouseMove(const Vec3& pos) {
    if (!Ready("OnMouseMove")) return;
    const Vec3 p = pos / CanvasScale();
    // The zero vector means no stroke is running. The first input becomes its own start, so with z
    // 0 its distance is 0 and its brush the largest.
    if (m_StartPosition == Vec3(0.0f)) m_StartPosition = Vec3(p.x, p.y, 0.0f);
    m_EndPosition = p;
    const float d = glm::distance(m_StartPosition, p);
    m_BrushScale = SetScale(d);
    ThreeOrderBézierCurse(p, d, 4.5f);
    m_StartPosition = m_EndPosition;
}

// Draws nothing. The old points may stay in the arrays, because with both counts at 0 four new
// inputs overwrite them before a curve reads them.
void Painting::OnMouseUp() {
    m_StartPosition = Vec3(0.0f);
    m_B = 0;
    m_S = 0;
}

void Painting::OnClickClear() {
    if (!Ready("OnClickClear")) return;
    Clear(*m_TexRender);
}

// Falls steeply below 100 canvas units and gently above, never under 0.7 of originScale. With
// originScale 0.5, distance 0 gives 0.8, 50 gives 0.55, and from 90 on the floor of 0.35 holds.
float Painting::SetScale(float distance) const {
    const float s = distance < 100 ? originScale * 1.6f - distance * 0.005f : originScale * 0.85f - distance * 0.00125f;
    return s <= originScale * 0.7f ? originScale * 0.7f : s;
}

void Painting::ThreeOrderBézierCurse(const Vec3& pos, float distance, float targetPosOffset) {
    // The counts are fields scripts can write: keep them inside the arrays.
    m_B = std::clamp(m_B, 0, 3);
    m_S = std::clamp(m_S, 0, 3);
    m_PositionArray1[m_B++] = pos;
    m_SpeedArray[m_S++] = distance;
    // Relies on OnMouseMove having set m_EndPosition and m_BrushScale for this input.
    if (m_B != 4) {
        DrawBrush(*m_TexRender, ToInt(m_EndPosition.x), ToInt(m_EndPosition.y), brushTypeTexture, brushColor,
                  m_BrushScale);
        DrawPendingStamps(*m_TexRender, brushColor);
        return;
    }
    const auto& P = m_PositionArray1;
    const auto& S = m_SpeedArray;
    // The inner control points are the middle inputs pushed away from the midpoint of their
    // neighbours. For (0, 0), (10, 10), (20, 0) the midpoint is (10, 0) and c1 is (10, 15).
    const Vec3 m1 = (P[0] + P[2]) / 2.0f;
    const Vec3 c1 = m1 + (P[1] - m1) * 1.5f;
    const Vec3 m2 = (P[1] + P[3]) / 2.0f;
    const Vec3 c2 = m2 + (P[2] - m2) * 2.1f;
    Platform::Random& random = Platform::Random::Current();
    // Up to t = 0.66: the next input's curve starts one point later.
    for (int i = 0; static_cast<float>(i) < static_cast<float>(num) / 1.5f; ++i) {
        // A num of 0 or less never gets here, as the loop condition fails at i = 0, so this
        // division needs no guard.
        const float t = static_cast<float>(i) * (1.0f / static_cast<float>(num));
        const float u = 1.0f - t;
        const Vec3 b = u * u * u * P[0] + 3.0f * c1 * t * u * u + 3.0f * c2 * t * t * u + t * t * t * P[3];
        const float speed = static_cast<float>(i) * ((S[3] - S[0]) / static_cast<float>(num)) + S[0];
        // One draw shifts x and y alike, so stamps scatter along a diagonal. Drawing a second
        // number would change the whole seeded sequence.
        const float r = random.Range(-targetPosOffset, targetPosOffset);
        DrawBrush(*m_TexRender, ToInt(b.x + r), ToInt(b.y + r), brushTypeTexture, brushColor, SetScale(speed));
    }
    DrawPendingStamps(*m_TexRender, brushColor);
    // Slides the window by one input: the repeated last entry is a filler that the next input
    // overwrites, as the counts go back to 3. The braces build a full array before the assignment,
    // so P and S still read the old values.
    m_PositionArray1 = {P[1], P[2], P[3], P[3]};
    m_SpeedArray = {S[1], S[2], S[3], S[3]};
    m_B = 3;
    m_S = 3;
}

// ---- drawing ----

void Painting::DrawBrush(Platform::RenderTexture& destTexture, int x, int y, const Platform::TexturePtr& sourceTexture,
                         const Platform::Color& color, float scale) {
    const BrushRect rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(sourceTexture->width),
                         static_cast<float>(sourceTexture->height)};
    DrawBrush(destTexture, rect, sourceTexture, color, scale);
}

void Painting::DrawBrush(Platform::RenderTexture& /*destTexture: always the surface*/, const BrushRect& destRect,
                         const Platform::TexturePtr& /*sourceTexture: always the brush*/,
                         const Platform::Color& /*color: always brushColor*/, float scale) {
    const float sw = static_cast<float>(Platform::Input::Current().ScreenWidth());
    const float sh = static_cast<float>(Platform::Input::Current().ScreenHeight());
    // Only queues the stamp. With a 1920 wide screen and an 800 wide image starting at 560, x =
    // 960 gives cx = 400 * 1920 / 800 = 960, so 0.5 of the surface. A 100 pixel brush at scale 0.8
    // spans 920 to 1000, about 0.479 to 0.521.
    const float cx = (destRect.x - m_RawMousePosition.x) * sw / m_RawWidth;
    const float cy = (destRect.y - m_RawMousePosition.y) * sh / m_RawHeight;
    const float hw = destRect.width * scale * 0.5f;
    const float hh = destRect.height * scale * 0.5f;
    m_PendingStamps.push_back({cx / sw, cy / sh, (cx - hw) / sw, (cy - hh) / sh, (cx + hw) / sw, (cy + hh) / sh, scale});
    // Runs before the stamp is drawn. The reference points into the queue, so an observer that
    // keeps the stamp must copy it.
    if (m_StampObserver) m_StampObserver(m_PendingStamps.back());
}

// One input's stamps share the target, the material and the colour, so they go out as one batch
// of quads: the GPU blends a draw's quads in order, so every pixel is what one draw per stamp
// gives.
void Painting::DrawPendingStamps(Platform::RenderTexture& destTexture, const Platform::Color& color) {
    if (m_PendingStamps.empty()) return;
    TargetScope target(destTexture);
    Platform::Immediate::LoadOrtho();
    mat->SetTexture(Platform::Material::kMainTex, brushTypeTexture);
    mat->SetColor(Platform::Material::kColor, color);
    // Comes after the texture and colour are set, so that the pass is applied with them.
    mat->SetPass(0);
    Platform::Immediate::BeginQuads();
    for (const Stamp& stamp : m_PendingStamps) {
        Platform::Immediate::TexCoord(0, 0);
        Platform::Immediate::Vertex(stamp.left, stamp.bottom, 0);
        Platform::Immediate::TexCoord(1, 0);
        Platform::Immediate::Vertex(stamp.right, stamp.bottom, 0);
        Platform::Immediate::TexCoord(1, 1);
        Platform::Immediate::Vertex(stamp.right, stamp.top, 0);
        Platform::Immediate::TexCoord(0, 1);
        Platform::Immediate::Vertex(stamp.left, stamp.top, 0);
    }
    Platform::Immediate::End();
    // Without this the next input would draw these stamps again, darkening any translucent edges.
    m_PendingStamps.clear();
}

void Painting::Clear(Platform::RenderTexture& destTexture) {
    TargetScope target(destTexture);
    Platform::Immediate::Clear(true, true, kWhite);
}

bool Painting::SaveToPng(const std::string& path) const {
    if (!Ready("SaveToPng")) return false;
    const Platform::PixelRegion pixels = m_TexRender->ReadBack(0, 0, m_TexRender->width, m_TexRender->height);
    std::string error;
    if (Platform::WritePng(path, pixels, &error)) return true;
    Platform::Log::Error("Painting Error : cannot save '" + path + "': " + error);
    return false;
}

// ---- helpers ----

bool Painting::Ready(const char* member) const {
    if (m_TexRender) return true;
    Platform::Log::Error(std::string("Painting Error : ") + member + " without a surface on '" + Object().Name() + "'");
    return false;
}

// Only the x scale is read, so the canvas is taken to be scaled evenly. Without a canvas, screen
// pixels count as canvas units, which matches CanvasSize falling back to the screen size.
float Painting::CanvasScale() const {
    const Platform::Canvas* canvas = Platform::Canvas::Of(Object());
    return canvas ? canvas->Object().LocalScale().x : 1.0f;
}

Vec2 Painting::CanvasSize() const {
    const Platform::Canvas* canvas = Platform::Canvas::Of(Object());
    const auto* rect = canvas ? canvas->Object().FindComponent<Platform::UiRect>() : nullptr;
    if (rect) return rect->Size();
    return Vec2(static_cast<float>(Platform::Input::Current().ScreenWidth()),
                static_cast<float>(Platform::Input::Current().ScreenHeight()));
}

}  // namespace Framework
