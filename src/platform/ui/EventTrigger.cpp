#include "platform/ui/EventTrigger.h"

namespace Platform {

void EventTrigger::TriggerEvent::Invoke(PointerEventData& data) const {
    const std::vector<Callback> snapshot = functions;  // a callback may edit the list
    for (const Callback& fn : snapshot)
        if (fn) fn(data);
}

void EventTrigger::Execute(EventTriggerType type, PointerEventData& data) {
    if (!IsActiveAndEnabled()) return;
    std::vector<TriggerEvent> matching;
    for (const Entry& entry : triggers)
        if (entry.eventID == type) matching.push_back(entry.callback);
    for (const TriggerEvent& event : matching) event.Invoke(data);
}

std::string EventTrigger::TypeName() const { return "EventTrigger"; }

}  // namespace Platform
