/*
 * Reads stored calls from scene data, runs them and points them into clones. ReadStoredCalls
 * admits a single method name, and Invoke compares against that same name, so supporting another
 * method means changing both places.
 */
#include "platform/ui/StoredCall.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

void StoredCall::Invoke() const {
    if (target && method == "SetSwitchedOn") target->SetSwitchedOn(boolArgument);
}

void ReadStoredCalls(const ComponentSettings& settings, const std::string& key, StoredCalls& out) {
    if (!settings.Has(key)) return;
    ComponentSettings list = settings.Child(key);
    for (size_t i = 0; i < list.Size(); ++i) {
        ComponentSettings entry = list.At(i);
        StoredCall call{entry.ObjectRef("target"), entry.String("method"), entry.Bool("bool")};
        // A throw here leaves the entries before this one already appended to out.
        if (call.method != "SetSwitchedOn") throw SceneDataError("stored call of an unknown method '" + call.method + "'");
        out.push_back(std::move(call));
    }
}

void RemapStoredCalls(StoredCalls& calls, const CloneMap& map) {
    for (auto& call : calls) call.target = map.Map(call.target);
}

}  // namespace Platform
