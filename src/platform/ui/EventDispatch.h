// Sending one UI event to the components that handle it.
//
// Send calls the handler on every enabled component of an active object that implements
// the interface, in component order. SendToNearest does that on the object itself or, if it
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
    if (!object.IsActive()) return false;
    for (const auto& c : object.Components())
        if (AsHandler<Handler>(c.get())) return true;
    return false;
}

// The object or its nearest ancestor with a handler of the kind; nullptr when none has one.
template <class Handler>
SceneObject* ReceiverOf(SceneObject* object) {
    for (SceneObject* o = object; o; o = o->Parent().Get())
        if (CanHandle<Handler>(*o)) return o;
    return nullptr;
}

// True when at least one component received the event.
template <class Handler>
bool Send(SceneObject* object, PointerEvent& data, void (Handler::*method)(PointerEvent&)) {
    if (!object || !object->IsActive()) return false;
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
Handle<SceneObject> SendToNearest(SceneObject* object, PointerEvent& data,
                                  void (Handler::*method)(PointerEvent&)) {
    Handle<SceneObject> target(ReceiverOf<Handler>(object));
    if (target) Send<Handler>(target.Get(), data, method);
    return target;
}

}  // namespace Platform::EventDispatch
