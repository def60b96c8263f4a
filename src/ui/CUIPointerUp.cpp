#include "ui/CUIPointerUp.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Framework {
void RegisterCUIPointerUpTypes() {
    Platform::ComponentRegistry::Register<CUIPointerUp>("CUIPointerUp");
}

std::string CUIPointerUp::TypeName() const { return "CUIPointerUp"; }

void CUIPointerUp::OnCreate() {
    Platform::EventTrigger* trigger = Object().FindComponent<Platform::EventTrigger>();
    if (!trigger) trigger = Object().AddComponent<Platform::EventTrigger>();
    m_Trigger = Platform::Handle<Platform::EventTrigger>(trigger);
}

void CUIPointerUp::OnAddPointerUpListener(Callback ac) {
    m_AC = std::move(ac);
    if (!m_Trigger) OnCreate();  // called before the object was first active
    Platform::EventTrigger::Entry entry;
    entry.eventID = Platform::EventTriggerType::PointerUp;
    // By handle: an entry that outlives this component does nothing.
    Platform::Handle<CUIPointerUp> self(this);
    entry.callback.AddListener([self](Platform::PointerEvent& data) {
        if (CUIPointerUp* up = self.Get()) up->OnUp(data);
    });
    m_Trigger->triggers.clear();
    m_Trigger->triggers.push_back(std::move(entry));
}

void CUIPointerUp::OnUp(Platform::PointerEvent&) {
    if (!m_AC) return;
    Callback ac = m_AC;  // the callback may replace itself
    ac();
}

}  // namespace Framework
