/*
 * Reads trigger entries from scene data and runs those that match an event. Each receiver override
 * in the header passes its event type to Execute, which gathers the matching callbacks and then
 * invokes them one by one. Both Execute and Invoke work on copies, so a callback can change the
 * component's lists while they run.
 */
#include "platform/ui/EventTrigger.h"

#include "platform/scene/ComponentRegistry.h"

namespace Platform {
namespace {

constexpr int kLastEventType = static_cast<int>(EventTriggerType::Cancel);

void ReadEventTrigger(EventTrigger& trigger, const ComponentSettings& s) {
    if (!s.Has("triggers")) return;
    const ComponentSettings list = s.Child("triggers");
    for (size_t i = 0; i < list.Size(); ++i) {
        const ComponentSettings entry = list.At(i);
        const int id = entry.Int("eventID", -1);
        // An absent eventID reads as -1 and fails here like an unknown number: 16 passes, 17
        // throws.
        if (id < 0 || id > kLastEventType)
            throw SceneDataError("event trigger entry " + std::to_string(i) + " has no event type 0 to " +
                                 std::to_string(kLastEventType) + ": " + entry.Dump());
        EventTrigger::Entry e;
        e.eventID = static_cast<EventTriggerType>(id);
        ReadStoredCalls(entry, "callback", e.callback.calls);
        trigger.triggers.push_back(std::move(e));
    }
}

}  // namespace

void RegisterEventTriggerTypes() {
    ComponentRegistry::Register<EventTrigger>("EventTrigger", ReadEventTrigger);
}

void EventTrigger::TriggerEvent::Invoke(PointerEvent& data) const {
    // Copies: a callback may edit the lists.
    const StoredCalls stored = calls;
    const std::vector<Callback> snapshot = functions;
    for (const StoredCall& call : stored) call.Invoke();
    for (const Callback& fn : snapshot)
        if (fn) fn(data);
}

// Functions added by code are left as they are; only the stored calls are remapped.
void EventTrigger::RemapReferences(const CloneMap& map) {
    for (Entry& entry : triggers) RemapStoredCalls(entry.callback.calls, map);
}

// The enabled state is tested once, so gathered entries still run after a callback disables the
// component. With entries of types 4, 0 and 4, PointerClick runs the first and third.
void EventTrigger::Execute(EventTriggerType type, PointerEvent& data) {
    if (!IsActiveAndEnabled()) return;
    std::vector<TriggerEvent> matching;
    for (const Entry& entry : triggers)
        if (entry.eventID == type) matching.push_back(entry.callback);
    for (const TriggerEvent& event : matching) event.Invoke(data);
}

std::string EventTrigger::TypeName() const { return "EventTrigger"; }

}  // namespace Platform
