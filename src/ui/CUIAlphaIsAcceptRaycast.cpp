/*
 * Decides whether a screen point hits an image by reading the alpha of the sprite's texture there.
 * IsRaycastLocationValid gets texture coordinates from SampleCoordinates and samples at them; both
 * depend on FindImage having filled m_Image. OnStart tries the pixels once so that a setup problem
 * is logged there and not at each hit test.
 */
#include "ui/CUIAlphaIsAcceptRaycast.h"

#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace Framework {
void RegisterCUIAlphaIsAcceptRaycastTypes() {
    Platform::ComponentRegistry::Register<CUIAlphaIsAcceptRaycast>("CUIAlphaIsAcceptRaycast");
}

namespace {

constexpr const char* kNeedReadable = "This script need an Image with a readbale Texture2D to work.";

}  // namespace

std::string CUIAlphaIsAcceptRaycast::TypeName() const { return "CUIAlphaIsAcceptRaycast"; }

// The hit test may come before the start step (an object hit in the frame it appeared).
Platform::Image* CUIAlphaIsAcceptRaycast::FindImage() {
    if (!m_Image) m_Image = Platform::Handle<Platform::Image>(Object().FindComponent<Platform::Image>());
    return m_Image.Get();
}

void CUIAlphaIsAcceptRaycast::OnStart() {
    Platform::Image* image = FindImage();
    const Platform::Sprite* sprite = image ? image->Sprite().get() : nullptr;
    const Platform::Texture* texture = sprite ? sprite->texture.get() : nullptr;
    if (!texture) {
        Platform::Log::Error(kNeedReadable);
        return;
    }
    // The pixels are discarded; the call is made only to see whether it throws.
    try {
        (void)texture->ReadPixels();
    } catch (const Platform::TexturePixelsNotKept& e) {
        Platform::Log::Error(e.what());
        Platform::Log::Error(kNeedReadable);
    }
}

std::optional<Platform::Vec2> CUIAlphaIsAcceptRaycast::SampleCoordinates(Platform::Vec2 sp) {
    Platform::Image* image = FindImage();
    const Platform::Sprite* sprite = image ? image->Sprite().get() : nullptr;
    const Platform::Texture* texture = sprite ? sprite->texture.get() : nullptr;
    auto* rect = image ? image->Object().FindComponent<Platform::UiRect>() : nullptr;
    if (!texture || !rect || texture->width <= 0 || texture->height <= 0) return std::nullopt;
    const Platform::Vec2 size = rect->Size();
    // Written as a negated comparison so that a NaN size is refused too, before the divisions
    // below.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return std::nullopt;
    const Platform::Vec2 local(image->Object().InverseTransformPoint(Platform::Vec3(sp, 0.0f)));
    const Platform::Vec2 pivot = rect->Pivot();
    // Local points are measured from the pivot, so adding it moves the origin to the rectangle's
    // lower-left corner: width 200, pivot 0.5 and local x -50 give 0.25.
    const Platform::Vec2 n(pivot.x + local.x / size.x, pivot.y + local.y / size.y);
    // Sprite rectangles count rows from the top of the texture; the sample's v from the bottom.
    const Platform::SpriteRect& r = sprite->rect;
    const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
    // For a 256-high texture and a sprite at r.y 0 with height 64, n.y 0.5 gives (256 - 64 + 32) /
    // 256 = 0.875.
    return Platform::Vec2((static_cast<float>(r.x) + n.x * static_cast<float>(r.width)) / w,
                          (h - static_cast<float>(r.y + r.height) + n.y * static_cast<float>(r.height)) / h);
}

bool CUIAlphaIsAcceptRaycast::IsRaycastLocationValid(Platform::Vec2 sp) {
    std::optional<Platform::Vec2> uv = SampleCoordinates(sp);
    if (!uv) return false;
    try {
        // SampleCoordinates returned a value, so it has just found this image, sprite and texture;
        // that is why they are dereferenced unchecked. Alpha equal to the threshold is a miss.
        return m_Image->Sprite()->texture->SampleBilinear(uv->x, uv->y).a > kAlphaThreshold;
    } catch (const Platform::TexturePixelsNotKept&) {
        return true;  // the start step has said why; the image then takes its whole rectangle
    }
}

}  // namespace Framework
