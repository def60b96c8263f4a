/*
 * Keeps a control's look in step with its interaction state. Pointer, selection and enable
 * handlers change a few flags and call EvaluateAndTransition, which derives one state from them
 * and acts only when it differs from the state last shown. DoStateTransition then tints the target
 * graphic, swaps its sprite or fires an animation trigger, depending on the transition mode. A
 * tint fade is only prepared at that point: StepFade advances it while the fade bit in
 * m_PendingSteps is set. Selection itself belongs to the event system, and m_Selected follows it
 * through OnSelect and OnDeselect.
 */
#include "platform/ui/Selectable.h"

#include <algorithm>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"

namespace Platform {

const Color& StateColors::ForState(SelectionState state) const {
    switch (state) {
        case SelectionState::Highlighted: return highlightedColor;
        case SelectionState::Pressed: return pressedColor;
        case SelectionState::Selected: return selectedColor;
        case SelectionState::Disabled: return disabledColor;
        case SelectionState::Normal: break;
    }
    return normalColor;
}

const std::string& StateTriggers::ForState(SelectionState state) const {
    switch (state) {
        case SelectionState::Highlighted: return highlightedTrigger;
        case SelectionState::Pressed: return pressedTrigger;
        case SelectionState::Selected: return selectedTrigger;
        case SelectionState::Disabled: return disabledTrigger;
        case SelectionState::Normal: break;
    }
    return normalTrigger;
}

// Copies settings only. Selection, pointer flags, the shown state and a running fade stay behind,
// so a clone does not start out pressed or half faded.
Selectable::Selectable(const Selectable& other)
    : Component(other),
      colors(other.colors),
      stateSprites(other.stateSprites),
      stateTriggers(other.stateTriggers),
      targetGraphic(other.targetGraphic),
      m_Interactable(other.m_Interactable),
      m_Transition(other.m_Transition) {}

void Selectable::SetInteractable(bool interactable) {
    if (m_Interactable == interactable) return;
    m_Interactable = interactable;
    if (!interactable) {
        auto& events = EventSystem::Current();
        // The flag is already off here, so a deselection arriving through OnDeselect shows the
        // disabled look at once, not the normal one first. The object is cleared only if it is
        // this one, so another control's selection survives.
        if (m_Selected && events.SelectedObject().Get() == &Object()) events.SetSelectedObject(nullptr);
        m_Selected = false;
    }
    EvaluateAndTransition();
}

bool Selectable::IsInteractable() const { return m_Interactable && CanvasGroup::IsInteractable(Object()); }

// The order of the tests is the priority. A control that is held, selected and hovered shows
// Pressed; once released it shows Selected, not Highlighted, even with the pointer still over it.
SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (m_PointerDown) return SelectionState::Pressed;
    if (m_Selected) return SelectionState::Selected;
    if (m_PointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// The event system deselects the previous object and selects this one through their handlers.
void Selectable::Select() {
    auto& events = EventSystem::Current();
    if (events.SelectedObject().Get() != &Object())
        events.SetSelectedObject(ObjectHandle());
    else if (!m_Selected)
        OnSelect();
}

void Selectable::OnSelect() {
    m_Selected = true;
    EvaluateAndTransition();
}

void Selectable::OnDeselect() {
    m_Selected = false;
    EvaluateAndTransition();
}

void Selectable::OnPointerDown(PointerEvent& data) {
    if (data.button != 0) return;
    m_PointerDown = true;  // first, so the selection below shows the pressed state directly
    if (IsInteractable()) Select();
    // Covers the cases in which Select changed nothing, such as a control that was already
    // selected. If the pressed state is already shown, this call returns early.
    EvaluateAndTransition();
}

void Selectable::OnPointerUp(PointerEvent& data) {
    if (data.button != 0) return;
    // Leaving the control does not clear this flag, so a press dragged outside keeps the pressed
    // look until the button is released.
    m_PointerDown = false;
    EvaluateAndTransition();
}

void Selectable::OnPointerEnter(PointerEvent&) {
    m_PointerInside = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerExit(PointerEvent&) {
    m_PointerInside = false;
    EvaluateAndTransition();
}

// Instant, so a control appears in its proper colour instead of fading into it.
void Selectable::OnEnable() { EvaluateAndTransition(true); }

void Selectable::OnDisable() {
    // A control switched off forgets its pointer and shows its plain look at once.
    m_PointerDown = m_PointerInside = false;
    if (m_Selected) {
        auto& events = EventSystem::Current();
        if (events.SelectedObject().Get() == &Object()) events.SetSelectedObject(nullptr);
        m_Selected = false;
    }
    // The fade is cancelled before the tint is reset, otherwise a later step would paint over the
    // white.
    m_PendingSteps &= static_cast<uint8_t>(~kFadeStep);
    if (auto* graphic = targetGraphic.Get()) graphic->SetTintColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    SwapSprite(nullptr);
    TriggerAnimation(stateTriggers.normalTrigger);
    // Forgetting the shown state makes the next enable apply its look even if the state is the
    // same as before.
    m_HasShown = false;
}

void Selectable::EvaluateAndTransition(bool instant) {
    if (!IsActiveAndEnabled()) return;
    const SelectionState state = CurrentSelectionState();
    // Without m_HasShown, a first state equal to the initial m_ShownState would never be applied.
    // An unchanged state also returns here when instant is asked for, so a running fade goes on.
    if (m_HasShown && state == m_ShownState) return;
    DoStateTransition(state, instant);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    m_ShownState = state;
    m_HasShown = true;
    switch (m_Transition) {
        case Transition::ColorTint: {
            const Color& c = colors.ForState(state);
            const float k = colors.colorMultiplier;
            // The multiplier scales alpha too: an alpha of 0.4 with a multiplier of 2 gives 0.8.
            StartColorTween(Color{c.r * k, c.g * k, c.b * k, c.a * k}, instant);
            break;
        }
        case Transition::SpriteSwap: {
            switch (state) {
                case SelectionState::Highlighted: SwapSprite(stateSprites.highlightedSprite); break;
                case SelectionState::Pressed: SwapSprite(stateSprites.pressedSprite); break;
                case SelectionState::Selected: SwapSprite(stateSprites.selectedSprite); break;
                case SelectionState::Disabled: SwapSprite(stateSprites.disabledSprite); break;
                // Normal has no sprite of its own; null takes the override away.
                case SelectionState::Normal: SwapSprite(nullptr); break;
            }
            break;
        }
        case Transition::Animation: TriggerAnimation(stateTriggers.ForState(state)); break;
        case Transition::None: break;
    }
}

void Selectable::StartColorTween(const Color& target, bool instant) {
    Graphic* graphic = targetGraphic.Get();
    if (!graphic) return;
    if (instant || colors.fadeDuration <= 0.0f) {
        // Drops an older fade that is still running, which would otherwise overwrite this colour
        // at its next step.
        m_PendingSteps &= static_cast<uint8_t>(~kFadeStep);
        graphic->SetTintColor(target);
        return;
    }
    // Starting from the present tint lets a fade that interrupts another carry on without a jump.
    m_FadeFrom = graphic->TintColor();
    m_FadeTo = target;
    m_FadeElapsed = 0.0f;
    // A copy, so editing the colours later does not disturb a running fade. It is above zero here,
    // which the division in StepFade needs.
    m_FadeDuration = colors.fadeDuration;
    m_PendingSteps |= kFadeStep;
}

void Selectable::StepFade() {
    Graphic* graphic = targetGraphic.Get();
    if (!graphic) {
        m_PendingSteps &= static_cast<uint8_t>(~kFadeStep);
        return;
    }
    m_FadeElapsed += Time::UnscaledDeltaTime();
    // With a duration of 0.1, 0.025 seconds elapsed gives t = 0.25. A long frame is capped at 1,
    // so the tint does not run past its target.
    const float t = std::min(1.0f, m_FadeElapsed / m_FadeDuration);
    graphic->SetTintColor(Lerp(m_FadeFrom, m_FadeTo, t));
    if (t >= 1.0f) m_PendingSteps &= static_cast<uint8_t>(~kFadeStep);
}

void Selectable::SwapSprite(const SpritePtr& sprite) {
    // Other kinds of graphic, or none, fail the cast and are left alone.
    if (auto* image = dynamic_cast<Image*>(targetGraphic.Get())) image->SetOverrideSprite(sprite);
}

void Selectable::TriggerAnimation(const std::string& trigger) {
    // An empty name sends nothing and leaves m_LastTrigger as it was, so the next named trigger
    // still resets the right one.
    if (m_Transition != Transition::Animation || trigger.empty()) return;
    for (auto* receiver : Object().FindComponents<IAnimationTriggerReceiver>()) {
        // A trigger that has not been consumed yet would otherwise fire after the new one and
        // bring back an outdated look.
        if (!m_LastTrigger.empty()) receiver->ResetTrigger(m_LastTrigger);
        receiver->SetTrigger(trigger);
    }
    m_LastTrigger = trigger;
}

void Selectable::RemapReferences(const CloneMap& map) { targetGraphic = map.Map(targetGraphic); }

void Selectable::ReadSelectable(Selectable& s, const ComponentSettings& in) {
    s.m_Interactable = in.Bool("interactable", s.m_Interactable);
    // Out-of-range numbers are pulled to the nearest end, so 7 is read as 3.
    s.m_Transition = static_cast<Transition>(std::clamp(in.Int("transition", static_cast<int>(s.m_Transition)), 0, 3));
    if (in.Has("targetGraphic")) s.targetGraphic = in.Ref<Graphic>("targetGraphic");
    // Within this block and the trigger block, a missing key keeps the present value.
    if (in.Has("colors")) {
        ComponentSettings c = in.Child("colors");
        StateColors& b = s.colors;
        b.normalColor = c.ColorValue("normalColor", b.normalColor);
        b.highlightedColor = c.ColorValue("highlightedColor", b.highlightedColor);
        b.pressedColor = c.ColorValue("pressedColor", b.pressedColor);
        b.selectedColor = c.ColorValue("selectedColor", b.selectedColor);
        b.disabledColor = c.ColorValue("disabledColor", b.disabledColor);
        b.colorMultiplier = c.Float("colorMultiplier", b.colorMultiplier);
        b.fadeDuration = c.Float("fadeDuration", b.fadeDuration);
    }
    if (in.Has("stateSprites")) {
        ComponentSettings c = in.Child("stateSprites");
        auto sprite = [&](const char* key) { return std::static_pointer_cast<const Sprite>(c.ResolveAsset(key, "sprite")); };
        // Here the four sprites are replaced together: a key missing from the block does not keep
        // its earlier sprite.
        s.stateSprites = StateSprites{sprite("highlightedSprite"), sprite("pressedSprite"), sprite("selectedSprite"),
                                    sprite("disabledSprite")};
    }
    if (in.Has("stateTriggers")) {
        ComponentSettings c = in.Child("stateTriggers");
        StateTriggers& t = s.stateTriggers;
        t.normalTrigger = c.String("normalTrigger", t.normalTrigger);
        t.highlightedTrigger = c.String("highlightedTrigger", t.highlightedTrigger);
        t.pressedTrigger = c.String("pressedTrigger", t.pressedTrigger);
        t.selectedTrigger = c.String("selectedTrigger", t.selectedTrigger);
        t.disabledTrigger = c.String("disabledTrigger", t.disabledTrigger);
    }
}

}  // namespace Platform
