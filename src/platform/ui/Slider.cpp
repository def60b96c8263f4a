/*
 * Keeps a slider's value inside its range and stretches the fill rectangle to match. Changes to
 * the range, the whole-number flag or the value go through SetValue, which constrains the number
 * and then calls UpdateFill. SetNormalizedValue converts a fraction to a value first and takes the
 * same path, while a new fill rectangle is stretched at once.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace Platform {
namespace {

void ReadSlider(Slider& slider, const ComponentSettings& s) {
    // The range goes in before the value: with the default range 0 to 1, a stored value of 5 would
    // be cut to 1 before a stored maximum of 10 arrived.
    slider.SetWholeNumbers(s.Bool("wholeNumbers", slider.WholeNumbers()));
    slider.SetRange(s.Float("minValue", slider.MinValue()), s.Float("maxValue", slider.MaxValue()));
    slider.SetValue(s.Float("value", slider.Value()));
    if (s.Has("fillRect")) slider.SetFillRect(s.Ref<UiRect>("fillRect"));
}

}  // namespace

void RegisterSliderTypes() {
    ComponentRegistry::Register<Slider>("Slider", ReadSlider);
}

float Slider::Constrain(float value) const {
    // std::clamp needs ordered limits, so a reversed range such as 10 to 0 is sorted here only.
    // NormalizedValue keeps its direction: 2.5 gives (2.5 - 10) / -10 = 0.75.
    const float lo = std::min(m_MinValue, m_MaxValue);
    const float hi = std::max(m_MinValue, m_MaxValue);
    value = std::clamp(value, lo, hi);
    return m_WholeNumbers ? std::round(value) : value;
}

void Slider::SetRange(float minValue, float maxValue) {
    m_MinValue = minValue;
    m_MaxValue = maxValue;
    SetValue(m_Value);
}

void Slider::SetWholeNumbers(bool value) {
    m_WholeNumbers = value;
    SetValue(m_Value);
}

void Slider::SetValue(float value) {
    m_Value = Constrain(value);
    UpdateFill();
}

void Slider::SetFillRect(UiRect* rect) {
    m_FillRect = rect;
    UpdateFill();
}

void Slider::RemapReferences(const CloneMap& map) { m_FillRect = map.Map(m_FillRect); }

void Slider::UpdateFill() {
    UiRect* fill = m_FillRect.Get();
    if (!fill) return;
    const Vec2 anchorMax(std::clamp(NormalizedValue(), 0.0f, 1.0f), 1.0f);
    // Leaves the rectangle untouched when the fraction has not moved.
    if (fill->AnchorMin() == Vec2(0.0f) && fill->AnchorMax() == anchorMax) return;
    fill->SetAnchors(Vec2(0.0f), anchorMax);
    fill->SetAnchorOffset(Vec2(0.0f));
}

float Slider::NormalizedValue() const {
    const float range = m_MaxValue - m_MinValue;
    return range == 0.0f ? 0.0f : (m_Value - m_MinValue) / range;
}

void Slider::SetNormalizedValue(float fraction) {
    SetValue(m_MinValue + (m_MaxValue - m_MinValue) * std::clamp(fraction, 0.0f, 1.0f));
}

std::string Slider::TypeName() const { return "Slider"; }

}  // namespace Platform
