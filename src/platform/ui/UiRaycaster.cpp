#include "platform/ui/UiRaycaster.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/SceneObject.h"
#include "platform/scene/SceneStamp.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace Platform {
namespace {

bool Usable(const Component* c) { return c->Enabled() && !c->IsDestroyPending(); }

}  // namespace

void UiRaycaster::Refresh() {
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
        Collect(object, object, parent ? parent->LocalToWorld() : Mat4(1.0f), Vec2(0.0f), false);
    }
    m_Stamp = SceneStamp::Current();
}

const UiRaycaster::Kind& UiRaycaster::KindOf(const Component& component) {
    const std::type_info& type = typeid(component);
    for (const Kind& kind : m_Kinds)
        if (kind.type == &type) return kind;
    Component* c = const_cast<Component*>(&component);
    return m_Kinds.emplace_back(Kind{&type, dynamic_cast<Graphic*>(c) != nullptr, dynamic_cast<UiRect*>(c) != nullptr,
                                     dynamic_cast<CanvasGroup*>(c) != nullptr, dynamic_cast<IHitFilter*>(c) != nullptr});
}

void UiRaycaster::Collect(SceneObject& object, SceneObject& canvasObject, const Mat4& parentWorld, Vec2 parentSize,
                          bool filtered) {
    if (!object.ActiveSelf() || object.IsDestroyPending()) return;
    Graphic* graphic = nullptr;
    const UiRect* rect = nullptr;
    for (const auto& c : object.Components()) {
        Component* component = c.get();
        if (!Usable(component)) continue;
        const Kind& kind = KindOf(*component);
        if (kind.group && !static_cast<CanvasGroup*>(component)->BlocksRaycasts()) return;
        filtered = filtered || kind.filter;
        if (kind.graphic && !graphic)
            if (auto* g = static_cast<Graphic*>(component); g->RaycastTarget()) graphic = g;
        if (kind.rect && !rect) rect = static_cast<UiRect*>(component);
    }
    const Mat4 world = parentWorld * glm::translate(Mat4(1.0f), object.LocalPosition()) *
                       glm::mat4_cast(object.LocalRotation()) * glm::scale(Mat4(1.0f), object.LocalScale());
    const Vec2 size = rect ? rect->SizeIn(parentSize) : Vec2(0.0f);
    if (graphic && rect) {
        // As UiRect::WorldRect: the corners' bounding box (a rotation is not followed).
        const Rect local = rect->LocalRectIn(parentSize);
        const Vec2 a(world * Vec4(local.min, 0.0f, 1.0f));
        const Vec2 b(world * Vec4(local.Max(), 0.0f, 1.0f));
        const Vec2 lo = glm::min(a, b);
        m_Rects.push_back(Rect{lo, glm::max(a, b) - lo});
        m_Targets.push_back(Target{graphic, graphic->GetHandleId(), &canvasObject, filtered});
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) Collect(*child, canvasObject, world, size, filtered);
}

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
        const Target& target = m_Targets[static_cast<size_t>(m_Rects.rend() - it) - 1];
        if (HandleTable::Lookup(target.id) != target.graphic) continue;  // destroyed since the rebuild
        if (target.filtered && !AcceptedByFilters(target, screenPoint)) continue;
        return &target.graphic->Object();
    }
    return nullptr;
}

}  // namespace Platform
