// The UI raycaster: which UI element a screen point hits.
//
// Targets are the enabled graphics marked as raycast targets, on active objects with a UiRect
// under an enabled root canvas, and not inside a canvas group that turns raycasts off. They are
// kept in draw order (root canvases by Canvas::RootsInDrawOrder, each tree in hierarchy order,
// parents before children), each with its screen rectangle, so a raycast tests rectangles from
// the top of the list down and the first target that contains the point and that every hit
// filter on its object and above accepts is the hit.
//
// Rebuild() reads the scene; a raycast reads only the list, so it costs one rectangle test per
// target above the hit. Targets hold plain pointers checked through their handles on a hit.
#pragma once

#include <vector>

#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"
#include "platform/ui/UiRect.h"

namespace Platform {

class Canvas;
class Graphic;
class SceneObject;

class UiRaycaster {
public:
    void Rebuild();
    // The object of the topmost target at the screen point; nullptr when nothing is hit.
    SceneObject* Raycast(Vec2 screenPoint) const;
    size_t TargetCount() const { return m_Targets.size(); }

private:
    struct Target {
        Rect rect;
        Graphic* graphic = nullptr;
        HandleId id;
        SceneObject* canvasObject = nullptr;  // the root canvas's object: filters are looked for up to it
        bool filtered = false;                // a hit filter sits on the object or above it
    };
    void Collect(SceneObject& object, SceneObject& canvasObject, bool filtered);
    static bool AcceptedByFilters(const Target& target, Vec2 screenPoint);

    std::vector<Target> m_Targets;
    std::vector<Canvas*> m_Roots;
};

}  // namespace Platform
