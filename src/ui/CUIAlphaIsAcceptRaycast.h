// Makes an image take the pointer only where its sprite is not transparent: the hit filter
// samples the sprite's texture (bilinear) at the point, the sprite stretched over the whole
// rectangle, and accepts alpha above 0.1. The texture must keep readable pixels; the start step
// checks that once and logs why it cannot work otherwise. A rectangle without area is never hit.
#pragma once

#include <optional>

#include "platform/scene/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEvents.h"

namespace Framework {

class CUIAlphaIsAcceptRaycast : public Platform::Component, public Platform::IHitFilter {
public:
    static constexpr float kAlphaThreshold = 0.1f;

    // The hit test; sp is a screen point (the UI canvas is a screen-space overlay: no camera).
    bool IsRaycastLocationValid(Platform::Vec2 sp) override;
    // Where the hit test samples for sp: normalised texture coordinates, (0, 0) the texture's
    // bottom-left corner; nothing without a sprite texture or when the rectangle has no area.
    std::optional<Platform::Vec2> SampleCoordinates(Platform::Vec2 sp);

    Platform::Handle<Platform::Image> m_Image;

    std::unique_ptr<Platform::Component> Clone() const override { return std::make_unique<CUIAlphaIsAcceptRaycast>(); }
    std::string TypeName() const override;

protected:
    void OnStart() override;

private:
    Platform::Image* FindImage();
};

}  // namespace Framework
