/*
 * Finds the topmost graphic under a screen point from a flat list of hit rectangles instead of
 * walking the scene for each query. Refresh keeps the list current: a changed shape or canvas
 * order rebuilds it, while mere movement is read from the SceneStamp log and patched in place by
 * Recollect. Collect and Enter do the walk down for both, carrying transform, size, clip and
 * filter state from parent to child. m_Rects and m_Targets are parallel, in draw order, and must
 * change together. Raycast then searches them from the back.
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

// Rectangles that do not overlap give a negative size, which Empty tests: 0 to 10 against 12 to 20
// gives a start of 12 and a size of -2.
Rect Intersection(const Rect& a, const Rect& b) {
    const Vec2 lo = glm::max(a.min, b.min);
    return Rect{lo, glm::min(a.Max(), b.Max()) - lo};
}

bool Empty(const Rect& r) { return r.size.x < 0.0f || r.size.y < 0.0f; }

}  // namespace

// The log is given the address of this object's read position, so the destructor has to withdraw
// that same address.
UiRaycaster::UiRaycaster() { SceneStamp::AddReader(&m_LogPosition); }
UiRaycaster::~UiRaycaster() { SceneStamp::RemoveReader(&m_LogPosition); }

void UiRaycaster::Refresh() {
    // The shape is compared first, so the stored root pointers are followed only while it is
    // unchanged.
    const bool reshaped = SceneStamp::Shape() != m_Shape || RootOrdersChanged();
    if (reshaped) Canvas::RootsInDrawOrder(m_Roots);
    for (Canvas* canvas : m_Roots) canvas->FitScreen();  // moves the stamp when the screen changed
    // The shape is read again because fitting the canvases above comes after the first comparison.
    if (reshaped || SceneStamp::Shape() != m_Shape) {
        Rebuild();
    } else if (SceneStamp::Current() != m_Stamp && !UpdateMoved()) {
        Rebuild();
    }
}

bool UiRaycaster::RootOrdersChanged() const {
    // Compares with the orders noted at the last rebuild, index by index, as sortingOrder is a
    // plain field.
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
        // A root canvas may sit below an ordinary object, whose transform then has to be included.
        if (parent) above.world = parent->LocalToWorld();
        Collect(object, object, above);
    }
    // Lets FindTargets get from a graphic to its entry without a search.
    for (size_t i = 0; i < m_Targets.size(); ++i) m_Targets[i].graphic->m_RaycastIndex = static_cast<uint32_t>(i);
    m_Stamp = SceneStamp::Current();
    m_Shape = SceneStamp::Shape();
    m_LogPosition = SceneStamp::LogEnd();
}

bool UiRaycaster::UpdateMoved() {
    const SceneStamp::Entry* begin = nullptr;
    const SceneStamp::Entry* end = nullptr;
    if (!SceneStamp::ReadLog(m_LogPosition, begin, end)) return false;
    // With 800 targets, up to 800 / 8 + 16 = 116 log entries are patched one by one. Returning
    // false leads Refresh to a full rebuild, which also moves the log position on.
    if (static_cast<size_t>(end - begin) > m_Targets.size() / 8 + 16) return false;  // a rebuild is as cheap
    for (const SceneStamp::Entry* e = begin; e != end; ++e)
        if (auto* object = static_cast<SceneObject*>(HandleTable::Lookup(e->object)))
            if (!Recollect(*object)) return false;
    m_Stamp = SceneStamp::Current();
    m_LogPosition = SceneStamp::LogEnd();
    return true;
}

// Collects the subtree of a moved object again and overwrites its entries in the lists. This works
// only if the same graphics come out in the same order; otherwise it returns false and the lists
// are rebuilt.
bool UiRaycaster::Recollect(SceneObject& object) {
    // The way down from the root canvas above the object, if there is one.
    m_Chain.clear();
    SceneObject* canvasObject = nullptr;
    for (SceneObject* o = &object; o && !canvasObject; o = o->Parent().Get()) {
        m_Chain.push_back(o);
        for (Canvas* canvas : m_Roots)
            if (&canvas->Object() == o) canvasObject = o;
    }
    if (!canvasObject) {
        // No root canvas above: no target of its own, but a root canvas below it moved with it.
        for (Canvas* canvas : m_Roots)
            if (canvas->Object().IsChildOf(object)) return false;
        return true;
    }
    m_NewRects.clear();
    m_NewTargets.clear();
    Above above;
    if (const SceneObject* parent = canvasObject->Parent().Get()) above.world = parent->LocalToWorld();
    bool reachable = true;
    // Runs from the canvas object down to the parent of the moved object. Index 0 is the object
    // itself, which Collect enters below. The ancestors' own graphic and hit area are ignored, as
    // only the state they pass down matters here.
    for (size_t i = m_Chain.size(); i-- > 1 && reachable;) {
        Above here;
        Graphic* graphic = nullptr;
        Rect hit;
        reachable = Enter(*m_Chain[i], above, here, graphic, hit);
        above = here;
    }
    if (reachable) {
        // Collect appends to the member lists, so the scratch lists take their place during the
        // call and are swapped back afterwards.
        m_Rects.swap(m_NewRects);
        m_Targets.swap(m_NewTargets);
        Collect(object, *canvasObject, above);
        m_Rects.swap(m_NewRects);
        m_Targets.swap(m_NewTargets);
    }
    size_t first = 0, count = 0;
    FindTargets(object, first, count);
    // A graphic that moved into or out of a clip changes the count. An unreachable object leaves
    // the new list empty, which matches only if it had no entries before.
    if (count != m_NewTargets.size()) return false;
    for (size_t j = 0; j < count; ++j)
        if (m_Targets[first + j].graphic != m_NewTargets[j].graphic) return false;
    // Collect goes depth first, so the entries of a subtree are contiguous and one copy starting
    // at first covers them. The order is unchanged, so the stored raycast indices stay right.
    std::copy(m_NewRects.begin(), m_NewRects.end(), m_Rects.begin() + static_cast<std::ptrdiff_t>(first));
    std::copy(m_NewTargets.begin(), m_NewTargets.end(), m_Targets.begin() + static_cast<std::ptrdiff_t>(first));
    return true;
}

void UiRaycaster::FindTargets(SceneObject& object, size_t& first, size_t& count) {
    for (const auto& c : object.Components()) {
        if (!KindOf(*c).graphic) continue;
        const auto* graphic = static_cast<const Graphic*>(c.get());
        const size_t index = graphic->m_RaycastIndex;
        // The index may be left over from an earlier rebuild, so it counts only if the entry there
        // still names this graphic.
        if (index >= m_Targets.size() || m_Targets[index].graphic != graphic) continue;
        if (count == 0 || index < first) first = index;
        ++count;
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) FindTargets(*child, first, count);
}

// Remembers the outcome of the dynamic casts per concrete type, so they run once for each type and
// callers can use static_cast. Use the returned reference before the next call, which may add an
// entry.
const UiRaycaster::Kind& UiRaycaster::KindOf(const Component& component) {
    const std::type_info& type = typeid(component);
    for (const Kind& kind : m_Kinds)
        if (kind.type == &type) return kind;
    Component* c = const_cast<Component*>(&component);
    return m_Kinds.emplace_back(Kind{&type, dynamic_cast<Graphic*>(c) != nullptr, dynamic_cast<UiRect*>(c) != nullptr,
                                     dynamic_cast<CanvasGroup*>(c) != nullptr, dynamic_cast<IHitFilter*>(c) != nullptr,
                                     dynamic_cast<RectMask*>(c) != nullptr});
}

// Works out what one object passes to its children and its own hit area. False means that neither
// the object nor anything below it can be hit, and here may then be incomplete.
bool UiRaycaster::Enter(SceneObject& object, const Above& above, Above& here, Graphic*& graphic, Rect& hit) {
    if (!object.SwitchedOn() || object.IsDestroyPending()) return false;
    graphic = nullptr;
    const UiRect* rect = nullptr;
    bool filtered = above.filtered, masked = false;
    for (const auto& c : object.Components()) {
        Component* component = c.get();
        if (!Usable(component)) continue;
        const Kind& kind = KindOf(*component);
        if (kind.group && !static_cast<CanvasGroup*>(component)->BlocksRaycasts()) return false;
        // Inherited by descendants, so Raycast walks up the parents only for targets that have a
        // filter on themselves or above.
        filtered = filtered || kind.filter;
        masked = masked || kind.mask;
        if (kind.graphic && !graphic)
            if (auto* g = static_cast<Graphic*>(component); g->RaycastTarget()) graphic = g;
        if (kind.rect && !rect) rect = static_cast<UiRect*>(component);
    }
    // Built from the parent's matrix already at hand, so the walk does not climb to the root for
    // each object.
    here.world = above.world * glm::translate(Mat4(1.0f), object.LocalPosition()) *
                 glm::mat4_cast(object.LocalRotation()) * glm::scale(Mat4(1.0f), object.LocalScale());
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
        // Nested masks narrow the clip, and a mask clips its own object's graphic as well as its
        // children.
        here.clip = here.clipped ? Intersection(here.clip, bounds) : bounds;
        here.clipped = true;
    }
    if (here.clipped && Empty(here.clip)) return false;  // nothing below can be hit
    if (!rect) graphic = nullptr;
    if (graphic) hit = here.clipped ? Intersection(bounds, here.clip) : bounds;
    return true;
}

void UiRaycaster::Collect(SceneObject& object, SceneObject& canvasObject, const Above& above) {
    Above here;
    Graphic* graphic = nullptr;
    Rect hit;
    if (!Enter(object, above, here, graphic, hit)) return;
    // An empty hit area skips only this graphic; children are still visited because they may lie
    // outside their parent's rectangle.
    if (graphic && !Empty(hit)) {
        m_Rects.push_back(hit);
        m_Targets.push_back(Target{graphic, graphic->GetHandleId(), &canvasObject, here.filtered});
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) Collect(*child, canvasObject, here);
}

bool UiRaycaster::AcceptedByFilters(const Target& target, Vec2 screenPoint) {
    for (SceneObject* o = &target.graphic->Object(); o; o = o->Parent().Get()) {
        for (const auto& c : o->Components())
            if (Usable(c.get()))
                if (auto* filter = dynamic_cast<IHitFilter*>(c.get()); filter && !filter->IsRaycastLocationValid(screenPoint))
                    return false;
        // Tested after the components, so filters on the canvas object itself are asked too.
        if (o == target.canvasObject) break;
    }
    return true;
}

// Searches the lists as Refresh last left them; it does not update them itself.
SceneObject* UiRaycaster::Raycast(Vec2 screenPoint) const {
    // A plain search for the next containing rectangle (the compiler vectorises it), then the
    // checks that need the target.
    const auto contains = [screenPoint](const Rect& r) { return r.Contains(screenPoint); };
    for (auto it = std::find_if(m_Rects.rbegin(), m_Rects.rend(), contains); it != m_Rects.rend();
         it = std::find_if(it + 1, m_Rects.rend(), contains)) {
        // Converts the reverse iterator to a forward index: with 5 rectangles, rbegin gives 5 - 1
        // = 4, the one drawn last.
        const Target& target = m_Targets[static_cast<size_t>(m_Rects.rend() - it) - 1];
        if (HandleTable::Lookup(target.id) != target.graphic) continue;  // destroyed since the rebuild
        // A refusing filter lets the point through to whatever lies beneath.
        if (target.filtered && !AcceptedByFilters(target, screenPoint)) continue;
        return &target.graphic->Object();
    }
    return nullptr;
}

}  // namespace Platform
