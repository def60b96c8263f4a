// Scales a canvas to the screen: the reference resolution is fitted to the screen by blending,
// in log space, between fitting the width (match 0) and fitting the height (match 1).
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Math.h"

namespace Platform {

class CanvasScaler : public CloneableComponent<CanvasScaler> {
public:
    Vec2 referenceResolution{1080.0f, 1920.0f};

    float MatchWidthOrHeight() const { return m_Match; }
    void SetMatchWidthOrHeight(float match);  // clamped to [0, 1]
    // Canvas units per screen pixel for the current screen size.
    float ScaleFactor() const;
    // Defined with the scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    float m_Match = 0.0f;
};

}  // namespace Platform
