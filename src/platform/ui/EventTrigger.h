// An event trigger: a component holding entries (event type, callback) that the event system's
// dispatch reaches like any other handler. Every entry whose type matches the event runs, in
// list order; an entry's callback may hold several functions, run in the order added, after the
// calls stored with it in UI data.
//
// Scene data: {"type": "EventTrigger", "triggers": [{"eventID": 3, "callback": [CALL, ...]}]},
// the event types numbered as stored (EventTriggerType), each CALL a StoredCall.
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/ui/StoredCall.h"
#include "platform/ui/PointerEvents.h"

namespace Platform {

class EventTrigger : public CloneableComponent<EventTrigger>,
                     public PointerEnterReceiver,
                     public PointerExitReceiver,
                     public PointerDownReceiver,
                     public PointerUpReceiver,
                     public PointerClickReceiver,
                     public PotentialDragReceiver,
                     public BeginDragReceiver,
                     public DragReceiver,
                     public EndDragReceiver,
                     public DropReceiver,
                     public ScrollReceiver,
                     public SelectReceiver,
                     public DeselectReceiver,
                     public SubmitReceiver {
public:
    using Callback = std::function<void(PointerEvent&)>;

    struct TriggerEvent {
        StoredCalls calls;  // from UI data; they stay through RemoveAllListeners
        std::vector<Callback> functions;
        void AddListener(Callback fn) { functions.push_back(std::move(fn)); }
        void RemoveAllListeners() { functions.clear(); }
        void Invoke(PointerEvent& data) const;
    };

    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };

    std::vector<Entry> triggers;

    // Runs every entry of the type; a callback may change the list, which applies from the next event.
    void Execute(EventTriggerType type, PointerEvent& data);

    void OnPointerEnter(PointerEvent& d) override { Execute(EventTriggerType::PointerEnter, d); }
    void OnPointerExit(PointerEvent& d) override { Execute(EventTriggerType::PointerExit, d); }
    void OnPointerDown(PointerEvent& d) override { Execute(EventTriggerType::PointerDown, d); }
    void OnPointerUp(PointerEvent& d) override { Execute(EventTriggerType::PointerUp, d); }
    void OnPointerClick(PointerEvent& d) override { Execute(EventTriggerType::PointerClick, d); }
    void OnInitializePotentialDrag(PointerEvent& d) override {
        Execute(EventTriggerType::InitializePotentialDrag, d);
    }
    void OnBeginDrag(PointerEvent& d) override { Execute(EventTriggerType::BeginDrag, d); }
    void OnDrag(PointerEvent& d) override { Execute(EventTriggerType::Drag, d); }
    void OnEndDrag(PointerEvent& d) override { Execute(EventTriggerType::EndDrag, d); }
    void OnDrop(PointerEvent& d) override { Execute(EventTriggerType::Drop, d); }
    void OnScroll(PointerEvent& d) override { Execute(EventTriggerType::Scroll, d); }
    void OnSelect(PointerEvent& d) override { Execute(EventTriggerType::Select, d); }
    void OnDeselect(PointerEvent& d) override { Execute(EventTriggerType::Deselect, d); }
    void OnSubmit(PointerEvent& d) override { Execute(EventTriggerType::Submit, d); }

    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override;
};

}  // namespace Platform
