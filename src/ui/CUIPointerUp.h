// Hands the pointer-up event of any UI object to one script callback, through the object's
// event trigger. Adding a listener replaces the trigger's whole entry list by one pointer-up
// entry, so after any number of calls the last callback is the only one called.
#pragma once

#include <functional>

#include "platform/scene/Component.h"
#include "platform/ui/EventTrigger.h"

namespace Framework {

class CUIPointerUp : public Platform::Component {
public:
    using Callback = std::function<void()>;

    void OnAddPointerUpListener(Callback ac);
    // The entry's callback; the event data is not looked at.
    void OnUp(Platform::PointerEvent& bd);

    Platform::Handle<Platform::EventTrigger> m_Trigger;
    Callback m_AC;

    std::unique_ptr<Platform::Component> Clone() const override { return std::make_unique<CUIPointerUp>(); }
    std::string TypeName() const override;

protected:
    // Finds the object's event trigger, adding one when there is none.
    void OnCreate() override;
};

}  // namespace Framework
