#include "platform/ui/Button.h"

#include "platform/scene/ComponentRegistry.h"

namespace Platform {
namespace {

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Register<Button>("Button", [](Button& b, const ComponentSettings& s) {
        b.interactable = s.Bool("interactable", true);
    });
    return true;
}();

}  // namespace

std::string Button::TypeName() const { return "Button"; }

void ClickEvent::Invoke() const {
    // Copies: a listener may remove or add listeners while the event runs.
    auto persistent = m_Persistent;
    auto runtime = m_Runtime;
    for (auto& listener : persistent) listener();
    for (auto& listener : runtime) listener();
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace Platform
