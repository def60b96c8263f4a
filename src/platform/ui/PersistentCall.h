// Calls stored with a UI event in scene data, run before the listeners code adds:
//   [{"target": {"ref": "id"}, "method": "SetActive", "bool": false}]
// SetActive on the target object with that value is the one method UI data needs so far; a
// document naming another is refused when read. Button clicks and event-trigger entries use them.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Handle.h"

namespace Platform {

class CloneMap;
class ComponentSettings;
class SceneObject;

struct PersistentCall {
    Handle<SceneObject> target;
    std::string method;
    bool boolArgument = false;

    // Does nothing once the target is destroyed.
    void Invoke() const;
};

using PersistentCalls = std::vector<PersistentCall>;

// Appends the calls of settings[key] when present; throws SceneDataError on an unknown method.
void ReadPersistentCalls(const ComponentSettings& settings, const std::string& key, PersistentCalls& out);
// Points the calls' targets into a clone.
void RemapPersistentCalls(PersistentCalls& calls, const CloneMap& map);

}  // namespace Platform
