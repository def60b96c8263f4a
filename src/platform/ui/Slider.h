// A slider: a value kept within [minimum, maximum] (whole numbers on request). Its fill
// rectangle, when set, is stretched from the left edge of its parent to the value's fraction
// (anchors (0, 0) to (fraction, 1)), so an image on it draws the bar.
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

namespace Platform {

class Slider : public CloneableComponent<Slider> {
public:
    float MinValue() const { return m_MinValue; }
    float MaxValue() const { return m_MaxValue; }
    // The value is clamped again to the new range.
    void SetRange(float minValue, float maxValue);
    float Value() const { return m_Value; }
    void SetValue(float value);
    // The value as a fraction of the range (0 when the range is empty).
    float NormalizedValue() const;
    void SetNormalizedValue(float fraction);
    bool WholeNumbers() const { return m_WholeNumbers; }
    void SetWholeNumbers(bool value);

    class UiRect* FillRect() const { return m_FillRect.Get(); }
    void SetFillRect(class UiRect* rect);
    void RemapReferences(const CloneMap& map) override;

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    float Constrain(float value) const;

    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    float m_Value = 0.0f;
    bool m_WholeNumbers = false;
    Handle<class UiRect> m_FillRect;
    void UpdateFill();
};

}  // namespace Platform
