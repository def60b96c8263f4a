#include "platform/ui/UiRaycaster.h"

#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace Platform {
namespace {

bool Usable(const Component* c) { return c->Enabled() && !c->IsDestroyPending(); }

}  // namespace

void UiRaycaster::Rebuild() {
    m_Targets.clear();
    Canvas::RootsInDrawOrder(m_Roots);
    for (Canvas* canvas : m_Roots) {
        SceneObject& object = canvas->Object();
        Collect(object, object, false);
    }
}

void UiRaycaster::Collect(SceneObject& object, SceneObject& canvasObject, bool filtered) {
    if (!object.ActiveSelf()) return;
    Graphic* graphic = nullptr;
    bool hasRect = false;
    for (const auto& c : object.Components()) {
        Component* component = c.get();
        if (!Usable(component)) continue;
        if (auto* group = dynamic_cast<CanvasGroup*>(component); group && !group->BlocksRaycasts()) return;
        if (dynamic_cast<IHitFilter*>(component)) filtered = true;
        if (!graphic)
            if (auto* g = dynamic_cast<Graphic*>(component); g && g->RaycastTarget()) graphic = g;
        if (!hasRect) hasRect = dynamic_cast<UiRect*>(component) != nullptr;
    }
    if (graphic && hasRect) {
        const UiRect* rect = object.GetComponent<UiRect>();
        m_Targets.push_back(Target{rect->WorldRect(), graphic, graphic->GetHandleId(), &canvasObject, filtered});
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) Collect(*child, canvasObject, filtered);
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
    for (auto it = m_Targets.rbegin(); it != m_Targets.rend(); ++it) {
        if (!it->rect.Contains(screenPoint)) continue;
        if (HandleTable::Lookup(it->id) != it->graphic) continue;  // destroyed since the rebuild
        if (it->filtered && !AcceptedByFilters(*it, screenPoint)) continue;
        return &it->graphic->Object();
    }
    return nullptr;
}

}  // namespace Platform
