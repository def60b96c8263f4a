/*
 * Reads, runs and retargets the calls stored with UI events.
 */
#include "platform/ui/PersistentCall.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

void PersistentCall::Invoke() const {
    // The method is matched by name, so supporting another one means extending both this line and
    // the check in ReadPersistentCalls.
    if (target && method == "SetActive") target->SetActive(boolArgument);
}

void ReadPersistentCalls(const ComponentSettings& settings, const std::string& key, PersistentCalls& out) {
    if (!settings.Has(key)) return;
    ComponentSettings list = settings.Child(key);
    for (size_t i = 0; i < list.Size(); ++i) {
        ComponentSettings entry = list.At(i);
        PersistentCall call{entry.ObjectRef("target"), entry.String("method"), entry.Bool("bool")};
        // Throwing leaves the calls read before this one in out.
        if (call.method != "SetActive") throw SceneDataError("persistent call of an unknown method '" + call.method + "'");
        out.push_back(std::move(call));
    }
}

void RemapPersistentCalls(PersistentCalls& calls, const CloneMap& map) {
    // Without this, a cloned control would still switch the original's objects.
    for (auto& call : calls) call.target = map.Map(call.target);
}

}  // namespace Platform
