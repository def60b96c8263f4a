// Graphics: UI elements drawn with a colour. Image and Text derive from Graphic, so fades and
// colour tweens treat both alike. raycastTarget says whether pointer events can hit it.
//
// The tint is a second colour that multiplies the graphic's own one when drawn: controls (the
// selectable's colour transition) fade it, so they never overwrite the colour scripts and tweens
// set. DrawColor() is what the canvas draws.
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Math.h"

namespace Platform {

class Graphic : public Component {
public:
    Color GetColor() const { return m_Color; }
    void SetColor(const Color& color) { m_Color = color; }
    float Alpha() const { return m_Color.a; }
    void SetAlpha(float alpha) { m_Color.a = alpha; }

    Color TintColor() const { return m_Tint; }
    void SetTintColor(const Color& tint) { m_Tint = tint; }
    Color DrawColor() const {
        return Color{m_Color.r * m_Tint.r, m_Color.g * m_Tint.g, m_Color.b * m_Tint.b, m_Color.a * m_Tint.a};
    }

    bool RaycastTarget() const { return m_RaycastTarget; }
    void SetRaycastTarget(bool value) { m_RaycastTarget = value; }

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    // Reads the settings every graphic shares ("color" [r,g,b,a], "raycastTarget").
    static void ReadGraphic(Graphic& graphic, const ComponentSettings& settings);

private:
    Color m_Color{};
    Color m_Tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_RaycastTarget = true;
};

}  // namespace Platform
