/*
 * Finds the topmost UI object under a screen point by searching a flat list of rectangles prepared
 * in advance. Refresh watches the scene stamp and the canvases' sorting orders, and on a change
 * Rebuild walks the object trees to refill the list. Raycast only reads that list, so Refresh has
 * to run first for scene changes to count. m_Rects and m_Targets are parallel, in draw order, and
 * are searched from the back.
 */
#include "platform/ui/UiRaycaster.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/SceneObject.h"
#include "platform/scene/SceneStamp.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectMask.h"

namespace Platform {
namespace {

bool Usable(const Component* c) { return c->Enabled() && !c->IsDestroyPending(); }

Rect Intersection(const Rect& a, const Rect& b) {
    const Vec2 lo = glm::max(a.min, b.min);
    // Rectangles that do not meet give a negative size, which Empty looks for: 0 to 10 against 20
    // to 30 starts at 20 with size -10. A zero size still counts as an area.
    return Rect{lo, glm::min(a.Max(), b.Max()) - lo};
}

bool Empty(const Rect& r) { return r.size.x < 0.0f || r.size.y < 0.0f; }

}  // namespace

void UiRaycaster::Refresh() {
    // The stamp is tested first because RootOrdersChanged follows the stored canvas pointers,
    // which are only looked at while the scene is unchanged.
    const bool changed = SceneStamp::Current() != m_Stamp || RootOrdersChanged();
    if (changed) Canvas::RootsInDrawOrder(m_Roots);
    for (Canvas* canvas : m_Roots) canvas->FitScreen();  // moves the stamp when the screen changed
    if (changed || SceneStamp::Current() != m_Stamp) Rebuild();
}

bool UiRaycaster::RootOrdersChanged() const {
    for (size_t i = 0; i < m_Roots.size(); ++i)
        if (m_Roots[i]->sortingOrder != m_RootOrders[i]) return true;
    return false;
}

void UiRaycaster::Rebuild() {
    Canvas::RootsInDrawOrder(m_Roots);
    m_RootOrders.clear();
    m_Rects.clear();
    m_Targets.clear();
    for (Canvas* canvas : m_Roots) {
        m_RootOrders.push_back(canvas->sortingOrder);
        SceneObject& object = canvas->Object();
        const SceneObject* parent = object.Parent().Get();
        Above above;
        // The walk starts from the matrix of the canvas's parent, as Collect multiplies in the
        // canvas's own transform.
        if (parent) above.world = parent->LocalToWorld();
        Collect(object, object, above);
    }
    // Read after the walk, so stamp moves made by FitScreen do not cause another rebuild at the
    // next Refresh.
    m_Stamp = SceneStamp::Current();
}

// Runs the dynamic casts once for each concrete type and remembers the answers, which lets Collect
// use static casts for each component.
const UiRaycaster::Kind& UiRaycaster::KindOf(const Component& component) {
    const std::type_info& type = typeid(component);
    for (const Kind& kind : m_Kinds)
        if (kind.type == &type) return kind;
    Component* c = const_cast<Component*>(&component);
    return m_Kinds.emplace_back(Kind{&type, dynamic_cast<Graphic*>(c) != nullptr, dynamic_cast<UiRect*>(c) != nullptr,
                                     dynamic_cast<CanvasGroup*>(c) != nullptr, dynamic_cast<IHitFilter*>(c) != nullptr,
                                     dynamic_cast<RectMask*>(c) != nullptr});
}

// Adds an object before its children, so children land later in the list and win over their
// parent. An early return leaves out the whole subtree.
void UiRaycaster::Collect(SceneObject& object, SceneObject& canvasObject, const Above& above) {
    if (!object.ActiveSelf() || object.IsDestroyPending()) return;
    Graphic* graphic = nullptr;
    const UiRect* rect = nullptr;
    bool filtered = above.filtered, masked = false;
    for (const auto& c : object.Components()) {
        Component* component = c.get();
        if (!Usable(component)) continue;
        const Kind& kind = KindOf(*component);
        if (kind.group && !static_cast<CanvasGroup*>(component)->BlocksRaycasts()) return;
        // Inherited by descendants; it tells Raycast whether a walk up the parents for filters is
        // needed at all.
        filtered = filtered || kind.filter;
        masked = masked || kind.mask;
        // The first usable raycast target stands for the object, so it enters the list at most
        // once.
        if (kind.graphic && !graphic)
            if (auto* g = static_cast<Graphic*>(component); g->RaycastTarget()) graphic = g;
        if (kind.rect && !rect) rect = static_cast<UiRect*>(component);
    }
    Above here;
    here.world = above.world * glm::translate(Mat4(1.0f), object.LocalPosition()) *
                 glm::mat4_cast(object.LocalRotation()) * glm::scale(Mat4(1.0f), object.LocalScale());
    // Children resolve their anchors against this size; an object without a rectangle passes on
    // zero.
    here.size = rect ? rect->SizeIn(above.size) : Vec2(0.0f);
    here.filtered = filtered;
    here.clipped = above.clipped;
    here.clip = above.clip;
    Rect bounds;
    if (rect) {
        // As UiRect::WorldRect: the corners' bounding box (a rotation is not followed).
        const Rect local = rect->LocalRectIn(above.size);
        const Vec2 a(here.world * Vec4(local.min, 0.0f, 1.0f));
        const Vec2 b(here.world * Vec4(local.Max(), 0.0f, 1.0f));
        bounds.min = glm::min(a, b);
        bounds.size = glm::max(a, b) - bounds.min;
    }
    if (masked && rect) {
        // Nested masks narrow each other: 0 to 100 and 50 to 150 leave 50 to 100. The mask's own
        // graphic is clipped too.
        here.clip = here.clipped ? Intersection(here.clip, bounds) : bounds;
        here.clipped = true;
    }
    if (here.clipped && Empty(here.clip)) return;  // nothing below can be hit
    if (graphic && rect) {
        const Rect hit = here.clipped ? Intersection(bounds, here.clip) : bounds;
        if (!Empty(hit)) {
            // Both lists must grow together, since Raycast finds a target by the index of its
            // rectangle.
            m_Rects.push_back(hit);
            m_Targets.push_back(Target{graphic, graphic->GetHandleId(), &canvasObject, filtered});
        }
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) Collect(*child, canvasObject, here);
}

// Asks the filters on the graphic's object and its parents up to and including the canvas; one
// refusal is enough.
bool UiRaycaster::AcceptedByFilters(const Target& target, Vec2 screenPoint) {
    for (SceneObject* o = &target.graphic->Object(); o; o = o->Parent().Get()) {
        for (const auto& c : o->Components())
            if (Usable(c.get()))
                if (auto* filter = dynamic_cast<IHitFilter*>(c.get()); filter && !filter->IsRaycastLocationValid(screenPoint))
                    return false;
        if (o == target.canvasObject) break;
    }
    return true;
}

SceneObject* UiRaycaster::Raycast(Vec2 screenPoint) const {
    // A plain search for the next containing rectangle (the compiler vectorises it), then the
    // checks that need the target.
    const auto contains = [screenPoint](const Rect& r) { return r.Contains(screenPoint); };
    for (auto it = std::find_if(m_Rects.rbegin(), m_Rects.rend(), contains); it != m_Rects.rend();
         it = std::find_if(it + 1, m_Rects.rend(), contains)) {
        // Turns the reverse iterator into an index: with five rectangles and a hit on the second
        // from the back, rend - it is 4, so the target is 3.
        const Target& target = m_Targets[static_cast<size_t>(m_Rects.rend() - it) - 1];
        // The stored pointer is only compared here, not followed, until the handle shows that the
        // graphic still exists.
        if (HandleTable::Lookup(target.id) != target.graphic) continue;  // destroyed since the rebuild
        if (target.filtered && !AcceptedByFilters(target, screenPoint)) continue;
        return &target.graphic->Object();
    }
    return nullptr;
}

}  // namespace Platform
