#include "platform/ui/Graphic.h"

namespace Platform {

void Graphic::ReadGraphic(Graphic& graphic, const ComponentSettings& s) {
    graphic.SetColor(s.ColorValue("color", graphic.GetColor()));
    graphic.SetRaycastTarget(s.Bool("raycastTarget", graphic.RaycastTarget()));
}

std::string Graphic::TypeName() const { return "Graphic"; }

}  // namespace Platform
