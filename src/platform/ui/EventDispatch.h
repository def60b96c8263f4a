// Sending one UI event to the components that handle it.
//
// Execute calls the handler on every enabled component of an active object that implements
// the interface, in component order. ExecuteHierarchy does that on the object itself or, if it
// has no such component, on its nearest ancestor that has one. Handlers may add, remove or
// destroy components and objects while an event runs: the walk re-reads the component list by
// index, stops at the end of the list it started with, and skips what was destroyed meanwhile.
#pragma once

#include <cstddef>

#include "platform/scene/SceneObject.h"
#include "platform/ui/PointerEvents.h"

namespace Platform::EventDispatch {

template <class Handler>
Handler* AsHandler(Component* component) {
    if (!component || component->IsDestroyPending() || !component->IsActiveAndEnabled()) return nullptr;
    return dynamic_cast<Handler*>(component);
}

template <class Handler>
bool CanHandle(const SceneObject& object) {
    if (!object.ActiveInHierarchy()) return false;
    for (const auto& c : object.Components())
        if (AsHandler<Handler>(c.get())) return true;
    return false;
}

// The object or its nearest ancestor with a handler of the kind; nullptr when none has one.
template <class Handler>
SceneObject* GetEventHandler(SceneObject* object) {
    for (SceneObject* o = object; o; o = o->Parent().Get())
        if (CanHandle<Handler>(*o)) return o;
    return nullptr;
}

// True when at least one component received the event.
template <class Handler>
bool Execute(SceneObject* object, PointerEventData& data, void (Handler::*method)(PointerEventData&)) {
    if (!object || !object->ActiveInHierarchy()) return false;
    const Handle<SceneObject> self(object);
    bool handled = false;
    const size_t count = object->Components().size();
    for (size_t i = 0; i < count && self && i < object->Components().size(); ++i) {
        Component* component = object->Components()[i].get();
        if (Handler* handler = AsHandler<Handler>(component)) {
            handled = true;
            (handler->*method)(data);
        }
    }
    return handled;
}

// The object that received the event, nullptr when none on the way up handles it.
template <class Handler>
Handle<SceneObject> ExecuteHierarchy(SceneObject* object, PointerEventData& data,
                                     void (Handler::*method)(PointerEventData&)) {
    Handle<SceneObject> target(GetEventHandler<Handler>(object));
    if (target) Execute<Handler>(target.Get(), data, method);
    return target;
}

}  // namespace Platform::EventDispatch
