/*
 * Pointer clicks, submits and calls from code all pass through Click(), which checks the button's
 * state and then runs the click event. Submit also plays a pressed look, which a task ends after
 * the fade.
 */
#include "platform/ui/Button.h"

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
void RegisterButtonTypes() {
    ComponentRegistry::Register<Button>("Button", &Button::ReadButton);
}

std::string Button::TypeName() const { return "Button"; }

void ClickEvent::Invoke() const {
    // Copies: a listener may remove or add listeners while the event runs.
    auto calls = m_Calls;
    auto persistent = m_Persistent;
    auto runtime = m_Runtime;
    for (auto& call : calls) call.Invoke();
    for (auto& listener : persistent) listener();
    for (auto& listener : runtime) listener();
}

// Only stored calls have targets to redirect; whatever a persistent listener captured stays as it
// was.
void ClickEvent::Remap(const CloneMap& map) { RemapStoredCalls(m_Calls, map); }

void ClickEvent::ReadStoredCalls(const ComponentSettings& settings, const std::string& key) {
    // Qualified because the member of the same name hides the free function.
    Platform::ReadStoredCalls(settings, key, m_Calls);
}

void Button::ReadButton(Button& button, const ComponentSettings& settings) {
    ReadSelectable(button, settings);
    button.onClick.ReadStoredCalls(settings, "onClick");
}

void Button::RemapReferences(const CloneMap& map) {
    Selectable::RemapReferences(map);
    onClick.Remap(map);
}

bool Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::Press() { Click(); }

void Button::OnPointerClick(PointerEvent& data) {
    if (data.button != 0) return;
    Press();
}

void Button::OnSubmit(PointerEvent&) {
    Press();
    // Listeners have just run and may have disabled the button, so its state is checked again.
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    DoStateTransition(SelectionState::Pressed, false);
    StartTask(FinishSubmit());
}

// With a fade of 0.1 and frames of 0.04, elapsed goes 0.04, 0.08, 0.12: three waits. A zero fade
// waits for none.
Task Button::FinishSubmit() {
    const float fade = colors.fadeDuration;
    float elapsed = 0.0f;
    while (elapsed < fade) {
        elapsed += Time::UnscaledDeltaTime();
        co_await NextFrame{};
    }
    // The state is read after the wait, so changes made meanwhile count.
    DoStateTransition(CurrentSelectionState(), false);
}

}  // namespace Platform
