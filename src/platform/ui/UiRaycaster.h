// The UI raycaster: which UI element a screen point hits.
//
// Targets are the enabled graphics marked as raycast targets, on active objects with a UiRect
// under an enabled root canvas, and not inside a canvas group that turns raycasts off. A
// rectangular mask on an object clips the targets of the object and below to its rectangle, as
// it clips what they draw. They are
// kept in draw order (root canvases by Canvas::RootsInDrawOrder, each tree in hierarchy order,
// parents before children), each with its screen rectangle, so a raycast tests rectangles from
// the top of the list down and the first target that contains the point and that every hit
// filter on its object and above accepts is the hit.
//
// Refresh() fits the root canvases to the screen and rebuilds the list when the scene's shape
// changed since it was built (SceneStamp) or a root canvas's sorting order moved; a raycast reads
// only the list, so in a steady scene it costs one rectangle test per target above the hit.
// Objects moved or resized since (the scene log) are brought up to date in place: their targets
// are read again, at the cost of their subtrees and the objects above them, and the list is
// rebuilt only when that changed which graphics are targets. Targets hold plain pointers,
// checked through their handles on a hit.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"
#include "platform/ui/UiRect.h"

namespace Platform {

class Canvas;
class Component;
class Graphic;
class SceneObject;

class UiRaycaster {
public:
    UiRaycaster();
    ~UiRaycaster();
    UiRaycaster(const UiRaycaster&) = delete;
    UiRaycaster& operator=(const UiRaycaster&) = delete;
    void Refresh();
    // Reads the scene again whatever changed.
    void Rebuild();
    // The object of the topmost target at the screen point; nullptr when nothing is hit.
    SceneObject* Raycast(Vec2 screenPoint) const;
    size_t TargetCount() const { return m_Targets.size(); }

private:
    // The rectangles apart from the rest, so a raycast streams through 16 bytes a target.
    struct Target {
        Graphic* graphic = nullptr;
        HandleId id;
        SceneObject* canvasObject = nullptr;  // the root canvas's object: filters are looked for up to it
        bool filtered = false;                // a hit filter sits on the object or above it
    };
    // What the walk needs to know of a component type, found once per type.
    struct Kind {
        const std::type_info* type;
        bool graphic, rect, group, filter, mask;
    };
    const Kind& KindOf(const Component& component);
    // What an object takes from the objects above it.
    struct Above {
        Mat4 world{1.0f};
        Vec2 size{0.0f};        // the parent's rectangle size
        bool filtered = false;  // a hit filter above
        bool clipped = false;   // a mask above, clipping to clip
        Rect clip;
    };
    // What the object takes from above and hands down (here), and its raycast graphic with its
    // clipped screen rectangle; false when nothing at or below it can be hit.
    bool Enter(SceneObject& object, const Above& above, Above& here, Graphic*& graphic, Rect& hit);
    // Parents first, in hierarchy order.
    void Collect(SceneObject& object, SceneObject& canvasObject, const Above& above);
    // The moved and resized objects of the scene log; false when the list must be rebuilt.
    bool UpdateMoved();
    bool Recollect(SceneObject& object);
    // The targets at and below object in the current list: their count and the first index.
    void FindTargets(SceneObject& object, size_t& first, size_t& count);
    static bool AcceptedByFilters(const Target& target, Vec2 screenPoint);

    bool RootOrdersChanged() const;

    std::vector<Kind> m_Kinds;
    std::vector<Rect> m_Rects;
    std::vector<Target> m_Targets;  // m_Targets[i] belongs to m_Rects[i]
    std::vector<Canvas*> m_Roots;  // in draw order, valid while the stamp has not moved
    std::vector<int> m_RootOrders;
    uint64_t m_Stamp = 0;
    uint64_t m_Shape = 0;
    uint64_t m_LogPosition = 0;
    std::vector<SceneObject*> m_Chain;  // scratch of Recollect
    std::vector<Rect> m_NewRects;
    std::vector<Target> m_NewTargets;
};

}  // namespace Platform
