// A finger-painting surface: pointer positions of a stroke are stamped with a brush texture
// into a render texture that a raw image shows. The first three inputs of a stroke stamp once
// each; from the fourth on, every input stamps 34 times (num 50) along a cubic curve through the
// last four inputs, each stamp jittered by the engine's seeded random source, so a stroke is the
// same on every run. The faster the pointer, the smaller the brush.
//
// Units: inputs are screen pixels (y up), turned into canvas units by the canvas's scale. A
// stamp's place maps the canvas point onto the surface, while its size is the brush texture's
// pixel size times the scale measured against the screen: on a surface smaller than the screen
// the brush looks smaller. That is how the surface has always behaved, and kept.
//
// The component has no input of its own: callers pass positions to OnMouseMove, end strokes
// with OnMouseUp and wipe with OnClickClear. Without mat, brushTypeTexture or raw the start step
// logs one error and makes no surface; every call before a surface exists logs one error and
// does nothing. Drawing restores the render target it found. Stamp coordinates truncate toward
// zero, NaN to 0 and values past the integer range to its bounds. One input's stamps are drawn
// as one batch of quads (the same pixels as one draw per stamp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/RenderTexture.h"
#include "platform/scene/Component.h"
#include "platform/scene/Math.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UiRect.h"

namespace Framework {

class Painting : public Platform::CloneableComponent<Painting> {
public:
    // A stamp's rectangle: its centre (x, y) and its size.
    struct BrushRect {
        float x, y, width, height;
    };
    // One stamp as drawn, in the surface's 0..1 space: its centre, its quad's corners, its scale.
    struct Stamp {
        float x, y;
        float left, bottom, right, top;
        float scale;
    };

    Platform::RenderTexturePtr m_TexRender;
    Platform::MaterialPtr mat;
    Platform::TexturePtr brushTypeTexture;
    float m_BrushScale = 0.5f;
    float originScale = 0.5f;
    Platform::Color brushColor{1.0f, 0.0f, 0.0f, 1.0f};
    Platform::Handle<Platform::RawImage> raw;
    std::array<Platform::Vec3, 4> m_PositionArray1{};
    int32_t m_B = 0;
    std::array<float, 4> m_SpeedArray{};
    int32_t m_S = 0;
    int32_t num = 50;
    Platform::Vec2 m_RawMousePosition{0.0f};
    float m_RawWidth = 0.0f;
    float m_RawHeight = 0.0f;
    Platform::Vec3 m_StartPosition{0.0f};
    Platform::Vec3 m_EndPosition{0.0f};

    // One pointer position of the current stroke, in screen pixels (y up).
    void OnMouseMove(const Platform::Vec3& pos);
    void OnMouseUp();
    // Wipes the surface to opaque white.
    void OnClickClear();
    // Writes the surface as a PNG file; false (with an error line) when there is none or the
    // file cannot be written.
    bool SaveToPng(const std::string& path) const;

    // Sees every stamp as it is made (a counting hook for tests and tools).
    void SetStampObserver(std::function<void(const Stamp&)> observer) { m_StampObserver = std::move(observer); }

    std::string TypeName() const override;
    // A clone shows its surface on the cloned raw image.
    void RemapReferences(const Platform::CloneMap& map) override { raw = map.Map(raw); }

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    float SetScale(float distance) const;
    void ThreeOrderBézierCurse(const Platform::Vec3& pos, float distance, float targetPosOffset);
    void DrawBrush(Platform::RenderTexture& destTexture, int x, int y, const Platform::TexturePtr& sourceTexture,
                   const Platform::Color& color, float scale);
    void DrawBrush(Platform::RenderTexture& destTexture, const BrushRect& destRect,
                   const Platform::TexturePtr& sourceTexture, const Platform::Color& color, float scale);
    void DrawPendingStamps(Platform::RenderTexture& destTexture, const Platform::Color& color);
    void Clear(Platform::RenderTexture& destTexture);
    void DrawImage();
    // False, with the error line for `member`, while there is no surface to draw on.
    bool Ready(const char* member) const;
    float CanvasScale() const;
    Platform::Vec2 CanvasSize() const;

    std::function<void(const Stamp&)> m_StampObserver;
    std::vector<Stamp> m_PendingStamps;  // of the input being drawn
};

// Registers the tween library's component types (Painting) for scene data.
void RegisterTweenComponents();

}  // namespace Framework
