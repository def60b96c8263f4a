// An event trigger: a component holding entries (event type, callback) that the event system's
// dispatch reaches like any other handler. Every entry whose type matches the event runs, in
// list order; an entry's callback may hold several functions, run in the order added, after the
// calls stored with it in UI data.
//
// Scene data: {"type": "EventTrigger", "triggers": [{"eventID": 3, "callback": [CALL, ...]}]},
// the event types numbered as stored (EventTriggerType), each CALL a PersistentCall.
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/ui/PersistentCall.h"
#include "platform/ui/PointerEvents.h"

namespace Platform {

class EventTrigger : public CloneableComponent<EventTrigger>,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public ISubmitHandler {
public:
    using Callback = std::function<void(PointerEventData&)>;

    struct TriggerEvent {
        PersistentCalls calls;  // from UI data; they stay through RemoveAllListeners
        std::vector<Callback> functions;
        void AddListener(Callback fn) { functions.push_back(std::move(fn)); }
        void RemoveAllListeners() { functions.clear(); }
        void Invoke(PointerEventData& data) const;
    };

    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };

    std::vector<Entry> triggers;

    // Runs every entry of the type; a callback may change the list, which applies from the next event.
    void Execute(EventTriggerType type, PointerEventData& data);

    void OnPointerEnter(PointerEventData& d) override { Execute(EventTriggerType::PointerEnter, d); }
    void OnPointerExit(PointerEventData& d) override { Execute(EventTriggerType::PointerExit, d); }
    void OnPointerDown(PointerEventData& d) override { Execute(EventTriggerType::PointerDown, d); }
    void OnPointerUp(PointerEventData& d) override { Execute(EventTriggerType::PointerUp, d); }
    void OnPointerClick(PointerEventData& d) override { Execute(EventTriggerType::PointerClick, d); }
    void OnInitializePotentialDrag(PointerEventData& d) override {
        Execute(EventTriggerType::InitializePotentialDrag, d);
    }
    void OnBeginDrag(PointerEventData& d) override { Execute(EventTriggerType::BeginDrag, d); }
    void OnDrag(PointerEventData& d) override { Execute(EventTriggerType::Drag, d); }
    void OnEndDrag(PointerEventData& d) override { Execute(EventTriggerType::EndDrag, d); }
    void OnDrop(PointerEventData& d) override { Execute(EventTriggerType::Drop, d); }
    void OnScroll(PointerEventData& d) override { Execute(EventTriggerType::Scroll, d); }
    void OnSelect(PointerEventData& d) override { Execute(EventTriggerType::Select, d); }
    void OnDeselect(PointerEventData& d) override { Execute(EventTriggerType::Deselect, d); }
    void OnSubmit(PointerEventData& d) override { Execute(EventTriggerType::Submit, d); }

    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override;
};

}  // namespace Platform
