/*
 * Works out what the canvas groups on an object and above it add up to by walking up the parents
 * anew on every query. Nothing is cached here, so a changed group or a moved object counts from
 * the next call. Scene data is loaded through the same setters that code uses, so a loaded alpha
 * is clamped too.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

void ReadCanvasGroup(CanvasGroup& group, const ComponentSettings& s) {
    group.SetAlpha(s.Float("alpha", group.Alpha()));
    group.SetInteractable(s.Bool("interactable", group.Interactable()));
    group.SetBlocksRaycasts(s.Bool("blocksRaycasts", group.BlocksRaycasts()));
}

}  // namespace

void RegisterCanvasGroupTypes() {
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup", ReadCanvasGroup);
}

namespace {

template <class F>
void ForEachGroup(const SceneObject& object, F&& f) {
    // Starts at the object itself; a disabled group is passed over, but the walk still goes on to
    // the parents.
    for (const SceneObject* o = &object; o;) {
        for (CanvasGroup* g : o->FindComponents<CanvasGroup>())
            if (g->Enabled()) f(*g);
        Handle<SceneObject> parent = o->Parent();
        o = parent.Get();
    }
}

}  // namespace

void CanvasGroup::SetAlpha(float alpha) { m_Alpha = std::clamp(alpha, 0.0f, 1.0f); }

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1.0f;
    // Groups of 0.5 and 0.4 give 0.2; without a group the result stays 1.
    ForEachGroup(object, [&](const CanvasGroup& g) { alpha *= g.Alpha(); });
    return alpha;
}

bool CanvasGroup::IsInteractable(const SceneObject& object) {
    bool result = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { result = result && g.Interactable(); });
    return result;
}

bool CanvasGroup::BlocksRaycastsAt(const SceneObject& object) {
    bool result = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { result = result && g.BlocksRaycasts(); });
    return result;
}

std::string CanvasGroup::TypeName() const { return "CanvasGroup"; }

}  // namespace Platform
