/*
 * Loads a canvas's scaling settings and computes the scale factor from the current screen size on
 * each call, so a resized screen needs no notification.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "platform/loop/Input.h"
#include "platform/scene/ComponentRegistry.h"

namespace Platform {
void RegisterCanvasScalerTypes() {
    ComponentRegistry::Register<CanvasScaler>("CanvasScaler", [](CanvasScaler& c, const ComponentSettings& s) {
        c.referenceResolution = s.Vector2("referenceResolution", c.referenceResolution);
        c.SetMatchWidthOrHeight(s.Float("matchWidthOrHeight", 0.0f));
    });
}

std::string CanvasScaler::TypeName() const { return "CanvasScaler"; }

void CanvasScaler::SetMatchWidthOrHeight(float match) { m_Match = std::clamp(match, 0.0f, 1.0f); }

float CanvasScaler::ScaleFactor() const {
    const Input& input = Input::Current();
    // With the default reference, a 2160 x 1920 screen gives w = 1 and h = 0: match 0 yields 2,
    // match 1 yields 1, and 0.5 yields about 1.41.
    float w = std::log2(static_cast<float>(input.ScreenWidth()) / referenceResolution.x);
    float h = std::log2(static_cast<float>(input.ScreenHeight()) / referenceResolution.y);
    return std::exp2(w + (h - w) * m_Match);
}

}  // namespace Platform
