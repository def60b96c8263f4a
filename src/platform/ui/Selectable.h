// The selectable base of interactive UI controls (buttons): a selection state worked out from the
// pointer (down, inside), the selected object and the interactable flag, and a transition that
// shows it: none, a colour tint of the target graphic (faded in unscaled time), a sprite swap on
// the target image, or an animation trigger handed to the object's IAnimationTriggerReceiver.
//
// The state is evaluated again after every pointer event, selection change, interactable change
// and enable; the transition runs only when the evaluated state differs from the one shown, so a
// control that is left alone costs one branch per frame (the fade step).
// Interactable means the own flag and every canvas group above allowing interaction.
#pragma once

#include <string>

#include "platform/render/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Math.h"
#include "platform/ui/PointerEvents.h"

namespace Platform {

class Graphic;
class Image;

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

// As numbered in stored UI data.
enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };

struct StateColors {
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;  // seconds of unscaled time

    const Color& ForState(SelectionState state) const;
};

// Sprites shown over the image's own one (its override sprite); the normal state, or an unset
// sprite here, shows the image's own sprite.
struct StateSprites {
    SpritePtr highlightedSprite, pressedSprite, selectedSprite, disabledSprite;
};

struct StateTriggers {
    std::string normalTrigger = "Normal";
    std::string highlightedTrigger = "Highlighted";
    std::string pressedTrigger = "Pressed";
    std::string selectedTrigger = "Selected";
    std::string disabledTrigger = "Disabled";

    const std::string& ForState(SelectionState state) const;
};

// Implemented by an animation component on the selectable's object: receives the trigger of each
// shown state under the animation transition (the previous trigger is reset first).
class IAnimationTriggerReceiver {
public:
    virtual ~IAnimationTriggerReceiver() = default;
    virtual void ResetTrigger(const std::string& trigger) = 0;
    virtual void SetTrigger(const std::string& trigger) = 0;
};

class Selectable : public Component,
                   public PointerDownReceiver,
                   public PointerUpReceiver,
                   public PointerEnterReceiver,
                   public PointerExitReceiver,
                   public SelectReceiver,
                   public DeselectReceiver {
protected:
    // Per-frame work pending, one bit per kind: kFadeStep is the colour fade's; derived controls
    // use the higher bits for their own. First in the object, next to the component's flags, so
    // an idle control's step reads one cache line.
    uint8_t m_PendingSteps = 0;
    static constexpr uint8_t kFadeStep = 1;

public:
    Selectable() = default;
    Selectable(const Selectable& other);  // settings only: no pointer, selection or fade state

    // The own flag; a change shows the new state at once (with its fade).
    bool Interactable() const { return m_Interactable; }
    virtual void SetInteractable(bool interactable);
    // The own flag and the canvas groups above.
    bool IsInteractable() const;

    Transition GetTransition() const { return m_Transition; }
    void SetTransition(Transition transition) { m_Transition = transition; }
    StateColors colors;
    StateSprites stateSprites;
    StateTriggers stateTriggers;
    // The graphic the colour tint and sprite swap act on (the sprite swap needs an image).
    Handle<Graphic> targetGraphic;

    // What the control shows now, and what its pointer and selection say it should show.
    SelectionState ShownState() const { return m_ShownState; }
    SelectionState CurrentSelectionState() const;
    bool IsPointerDown() const { return m_PointerDown; }
    bool IsPointerInside() const { return m_PointerInside; }
    bool IsSelected() const { return m_Selected; }

    // Makes this the event system's selected object (the previous one is deselected).
    void Select();
    virtual void OnSelect();
    virtual void OnDeselect();
    // The event system's selection changes (another object selected, a press elsewhere).
    void OnSelect(PointerEvent&) override { OnSelect(); }
    void OnDeselect(PointerEvent&) override { OnDeselect(); }

    // Primary button only: presses select the control and show the pressed state.
    void OnPointerDown(PointerEvent& data) override;
    void OnPointerUp(PointerEvent& data) override;
    void OnPointerEnter(PointerEvent& data) override;
    void OnPointerExit(PointerEvent& data) override;

    // Shows a state through the transition; instant skips the colour fade.
    void DoStateTransition(SelectionState state, bool instant);

    void RemapReferences(const CloneMap& map) override;

    // The settings every selectable shares: "interactable", "transition", "targetGraphic",
    // "colors" {normalColor, ..., colorMultiplier, fadeDuration}, "stateSprites" {...Sprite},
    // "stateTriggers" {...Trigger}.
    static void ReadSelectable(Selectable& selectable, const ComponentSettings& settings);

protected:
    void OnEnable() override;
    void OnDisable() override;
    // The colour fade; derived classes that step every frame call it first.
    void OnUpdate() override {
        if (m_PendingSteps & kFadeStep) StepFade();
    }
    // Evaluates the state and shows it when it changed.
    void EvaluateAndTransition(bool instant = false);

private:
    void StepFade();
    void StartColorTween(const Color& target, bool instant);
    void SwapSprite(const SpritePtr& sprite);
    void TriggerAnimation(const std::string& trigger);

    bool m_Interactable = true;
    Transition m_Transition = Transition::ColorTint;

    bool m_PointerDown = false;
    bool m_PointerInside = false;
    bool m_Selected = false;
    SelectionState m_ShownState = SelectionState::Normal;
    bool m_HasShown = false;  // nothing shown yet: the first transition always runs

    Color m_FadeFrom{};
    Color m_FadeTo{};
    float m_FadeElapsed = 0.0f;
    float m_FadeDuration = 0.0f;

    std::string m_LastTrigger;
};

}  // namespace Platform
