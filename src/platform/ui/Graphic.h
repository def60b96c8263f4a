// Graphics: UI elements drawn with a colour. Image and Text derive from Graphic, so fades and
// colour tweens treat both alike. raycastTarget says whether pointer events can hit it.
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

    bool RaycastTarget() const { return m_RaycastTarget; }
    void SetRaycastTarget(bool value) { m_RaycastTarget = value; }

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    // Reads the settings every graphic shares ("color" [r,g,b,a], "raycastTarget").
    static void ReadGraphic(Graphic& graphic, const ComponentSettings& settings);

private:
    Color m_Color{};
    bool m_RaycastTarget = true;
};

}  // namespace Platform
