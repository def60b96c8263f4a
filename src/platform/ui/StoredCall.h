// Calls stored with a UI event in scene data, run before the listeners code adds:
//   [{"target": {"ref": "id"}, "method": "SetSwitchedOn", "bool": false}]
// SetSwitchedOn on the target object with that value is the one method UI data needs so far; a
// document naming another is refused when read. Button clicks and event-trigger entries use them.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Handle.h"

namespace Platform {

class CloneMap;
class ComponentSettings;
class SceneObject;

struct StoredCall {
    Handle<SceneObject> target;
    std::string method;
    bool boolArgument = false;

    // Does nothing once the target is destroyed.
    void Invoke() const;
};

using StoredCalls = std::vector<StoredCall>;

// Appends the calls of settings[key] when present; throws SceneDataError on an unknown method.
void ReadStoredCalls(const ComponentSettings& settings, const std::string& key, StoredCalls& out);
// Points the calls' targets into a clone.
void RemapStoredCalls(StoredCalls& calls, const CloneMap& map);

}  // namespace Platform
