// The framework's button: the toolkit button with a long press, a double click that delays the
// single click, a short press and release scale, suppression of presses made while several
// fingers touch the screen, and a group of display-state objects of which one is shown.
//
// Invariants:
//  - A long press fires at most once per accepted press; the click of that press is dropped.
//  - While a double-click event exists, a first click opens a 0.3 s window (scaled frame time):
//    a second click in it fires the double click, the window running out fires the single click.
//  - A press begun during multi-touch (unless enabled) is ignored from down to up; the button
//    answers again after the first release or exit it sees with at most one touch down.
//  - Being switched off ends the press and closes the window (no long press and no delayed click
//    fire when it is shown again).
// A CUICollider on the same object is the button's hit area; one is added when missing.
#pragma once

#include <optional>
#include <vector>

#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace Framework {

class ButtonLongPressEvent : public Platform::ClickEvent {};
class ButtonDoubleClickEvent : public Platform::ClickEvent {};

class CUIButton : public Platform::Button {
public:
    CUIButton() = default;
    CUIButton(const CUIButton& other);  // settings only

    using Callback = Platform::ClickEvent::Listener;

    // The four registrations: refused with a warning when the event has listeners from the UI
    // data; otherwise the callback is added and the multi-touch switch set.
    void AddClick(Callback ua, bool enabledMultiTouch);
    void AddClickTouch(Callback ua);
    void AddLongPress(Callback ua, bool enabledMultiTouch);
    void AddDoubleClick(Callback ua, bool enabledMultiTouch);

    // Sets the interactable flag and tints targetImage white (interactable) or black.
    void SetInteractable(bool state) override;
    // 0: the press scale, 1: the release scale; only under the animation transition.
    void GoAnimation(int index);

    void SetShowState(int index);
    void RefreshGroup();
    int stateIndex() const { return m_StateIndex; }
    void setStateIndex(int value) { SetShowState(value); }

    ButtonLongPressEvent& onLongPress() { return m_OnLongPress; }
    // Created on first use; its existence makes single clicks wait for a possible second one.
    ButtonDoubleClickEvent& OnDoubleClick();
    bool HasDoubleClickEvent() const { return m_OnDoubleClick.has_value(); }

    void OnPointerDown(Platform::PointerEvent& eventData) override;
    void OnPointerUp(Platform::PointerEvent& eventData) override;
    void OnPointerExit(Platform::PointerEvent& eventData) override;
    void OnPointerClick(Platform::PointerEvent& eventData) override;
    void OnSubmit(Platform::PointerEvent& eventData) override;

    // Settings.
    Platform::Handle<Platform::Image> targetImage;
    Platform::Handle<Platform::SceneObject> target;
    Platform::Vec3 m_TargetSize{1.1f, 1.1f, 1.1f};
    Platform::Vec3 m_NormalSize{1.0f, 1.0f, 1.0f};
    std::vector<Platform::Handle<Platform::SceneObject>> buttonStateGroup;

    // State, readable for tests and tools.
    bool IsStartPress() const { return m_IsStartPress; }
    bool IsTriggerEvent() const { return m_IsTriggerEvent; }
    bool IsDelayClick() const { return m_DelayClick; }
    bool MultiTouchEnabled() const { return m_MultiTouchEnabled; }

    std::unique_ptr<Platform::Component> Clone() const override { return std::make_unique<CUIButton>(*this); }
    void RemapReferences(const Platform::CloneMap& map) override;
    std::string TypeName() const override;
    static void ReadSettings(CUIButton& button, const Platform::ComponentSettings& settings);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;

private:
    // The press and the double-click window keep their pending-step bits in step with them.
    void SetStartPress(bool on);
    void SetDelayClick(bool on);
    static constexpr uint8_t kLongPressStep = 2, kDelayClickStep = 4;

    static bool MultiTouchDown();
    static bool AtMostOneTouch();
    bool Register(Platform::ClickEvent& event, Callback ua, bool enabledMultiTouch, const char* warning);

    ButtonLongPressEvent m_OnLongPress;
    std::optional<ButtonDoubleClickEvent> m_OnDoubleClick;
    bool m_IsStartPress = false;
    double m_CurPointDownTime = 0.0;
    float m_LongPressTime = 0.6f;
    bool m_LongPressTrigger = false;
    bool m_DelayClick = false;
    float m_DelayClickCD = 0.0f;
    int m_StateIndex = 0;
    bool m_MultiTouchEnabled = false;
    bool m_IsTriggerEvent = true;
};

}  // namespace Framework
