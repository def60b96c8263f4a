/*
 * Turns pointer events into click, double-click and long-press events, and shows a press by
 * scaling an object. m_IsTriggerEvent gates the handlers: a refused multi-touch press clears it
 * and a later up or exit sets it again. The handlers start or stop the long press and the delayed
 * click, whose bits in m_PendingSteps let OnUpdate do the timing only while something is pending.
 * Independently of presses, SetShowState and RefreshGroup switch the state objects according to
 * m_StateIndex.
 */
#include "ui/CUIButton.h"

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/tween/Tweens.h"
#include "ui/CUICollider.h"

namespace Framework {
namespace {

constexpr float kDoubleClickWindow = 0.3f;
constexpr float kScaleDuration = 0.03f;

}  // namespace

void RegisterCUIButtonTypes() {
    Platform::ComponentRegistry::Register<CUIButton>("CUIButton", &CUIButton::ReadSettings);
}

std::string CUIButton::TypeName() const { return "CUIButton"; }

// Press state, the double-click event and the multi-touch switch are not copied, so a clone starts
// idle and answers single clicks at once until it gets a double-click event of its own.
CUIButton::CUIButton(const CUIButton& other)
    : Platform::Button(other),
      targetImage(other.targetImage),
      target(other.target),
      m_TargetSize(other.m_TargetSize),
      m_NormalSize(other.m_NormalSize),
      buttonStateGroup(other.buttonStateGroup),
      m_OnLongPress{other.m_OnLongPress.PersistentOnly()},
      m_StateIndex(other.m_StateIndex) {}

void CUIButton::ReadSettings(CUIButton& button, const Platform::ComponentSettings& s) {
    ReadButton(button, s);
    button.m_OnLongPress.ReadStoredCalls(s, "onLongPress");
    if (s.Has("targetImage")) button.targetImage = s.Ref<Platform::Image>("targetImage");
    if (s.Has("target")) button.target = s.ObjectRef("target");
    button.m_TargetSize = s.Vector3("targetSize", button.m_TargetSize);
    if (s.Has("buttonStateGroup")) {
        Platform::ComponentSettings group = s.Child("buttonStateGroup");
        // Stored entries replace the group instead of being appended to it; without the key the
        // group is left as it was.
        button.buttonStateGroup.clear();
        for (size_t i = 0; i < group.Size(); ++i) button.buttonStateGroup.push_back(group.At(i).AsObjectRef());
    }
    button.m_StateIndex = s.Int("stateIndex", button.m_StateIndex);
}

// A copied handle still names the source's objects; the map turns it into the matching handle for
// the clone.
void CUIButton::RemapReferences(const Platform::CloneMap& map) {
    Platform::Button::RemapReferences(map);
    m_OnLongPress.Remap(map);
    targetImage = map.Map(targetImage);
    target = map.Map(target);
    for (auto& state : buttonStateGroup) state = map.Map(state);
}

void CUIButton::OnCreate() {
    Platform::Button::OnCreate();
    // The scale at creation replaces any copied or default value and becomes the size a release
    // returns to.
    m_NormalSize = Object().LocalScale();
    if (!Object().FindComponent<CUICollider>()) Object().AddComponent<CUICollider>();
}

void CUIButton::OnStart() {
    Platform::Button::OnStart();
    // SetShowState touches only two objects and returns early for the current index, so the whole
    // group is brought in line once here.
    RefreshGroup();
}

void CUIButton::OnDisable() {
    Platform::Button::OnDisable();
    // The release of a press cut short never comes: without this, the press would turn into a
    // long press the moment the button is shown again, and a pending click would fire late.
    SetStartPress(false);
    SetDelayClick(false);
    // OnPointerClick tests this time, not the flag; a remainder would make the next first click
    // count as a double click.
    m_DelayClickCD = 0.0f;
}

bool CUIButton::MultiTouchDown() { return Platform::Input::Current().TouchCount() >= 2; }
bool CUIButton::AtMostOneTouch() { return Platform::Input::Current().TouchCount() <= 1; }

// The flag and its bit must change together: OnUpdate returns at once when no bit is set, so a
// flag without its bit would wait unseen. Only this bit is touched, leaving the others in
// m_PendingSteps alone.
void CUIButton::SetStartPress(bool on) {
    m_IsStartPress = on;
    if (on)
        m_PendingSteps |= kLongPressStep;
    else
        m_PendingSteps &= static_cast<uint8_t>(~kLongPressStep);
}

void CUIButton::SetDelayClick(bool on) {
    m_DelayClick = on;
    if (on)
        m_PendingSteps |= kDelayClickStep;
    else
        m_PendingSteps &= static_cast<uint8_t>(~kDelayClickStep);
}

void CUIButton::OnUpdate() {
    if (!m_PendingSteps) return;  // idle: the usual case, read from the object's first line
    Platform::Button::OnUpdate();
    if (m_IsTriggerEvent && m_IsStartPress && !m_LongPressTrigger &&
        Platform::Time::GameTime() > m_CurPointDownTime + m_LongPressTime) {
        // Stays set until the next accepted down, which is how OnPointerClick knows to drop this
        // press's click. A press at 10.0 s fires in the first update after 10.6 s.
        m_LongPressTrigger = true;
        SetStartPress(false);
        onLongPress().Invoke();
    }
    if (m_DelayClick) {
        m_DelayClickCD -= Platform::Time::DeltaTime();
        if (m_DelayClickCD <= 0.0f) {
            // Closed before the listeners run, so the click fires once per window. With frames of
            // 0.2 s, 0.1 s is left after the first and the click fires in the second.
            SetDelayClick(false);
            onClick.Invoke();
        }
    }
}

void CUIButton::OnPointerDown(Platform::PointerEvent& eventData) {
    // Checked before anything is recorded, so a refused press starts no scaling and no long-press
    // timing.
    if (!m_MultiTouchEnabled && MultiTouchDown()) m_IsTriggerEvent = false;
    if (!m_IsTriggerEvent) return;
    GoAnimation(0);
    Platform::Button::OnPointerDown(eventData);
    m_CurPointDownTime = Platform::Time::GameTime();
    SetStartPress(true);
    m_LongPressTrigger = false;
}

void CUIButton::OnPointerUp(Platform::PointerEvent& eventData) {
    if (m_IsTriggerEvent) {
        GoAnimation(1);
        Platform::Button::OnPointerUp(eventData);
        SetStartPress(false);
    } else if (AtMostOneTouch()) {
        m_IsTriggerEvent = true;
    }
}

void CUIButton::OnPointerExit(Platform::PointerEvent& eventData) {
    if (m_IsTriggerEvent) {
        Platform::Button::OnPointerExit(eventData);
        SetStartPress(false);  // no release scale: the button stays pressed-looking until the up
    } else if (AtMostOneTouch()) {
        m_IsTriggerEvent = true;
    }
}

void CUIButton::OnPointerClick(Platform::PointerEvent& eventData) {
    if (!m_IsTriggerEvent || eventData.button != 0 || !IsInteractable() || m_LongPressTrigger) return;
    if (m_OnDoubleClick) {
        // Time left in the window marks this as the second click. Closing the window first cancels
        // the single click that OnUpdate would otherwise fire.
        if (m_DelayClickCD > 0.0f) {
            SetDelayClick(false);
            m_DelayClickCD = 0.0f;
            m_OnDoubleClick->Invoke();
        } else {
            m_DelayClickCD = kDoubleClickWindow;
            SetDelayClick(true);
        }
        return;
    }
    // Without a double-click event nothing has to be waited for, so the click fires immediately.
    onClick.Invoke();
}

void CUIButton::OnSubmit(Platform::PointerEvent& eventData) {
    if (m_IsTriggerEvent) Platform::Button::OnSubmit(eventData);
}

// An index other than 0 or 1 does nothing, and an empty target means the button scales itself. The
// press size is a factor on the normal one: 1.1 on a scale of 2 gives 2.2.
void CUIButton::GoAnimation(int index) {
    if (GetTransition() != Platform::Transition::Animation) return;
    Platform::Handle<Platform::SceneObject> scaled = target ? target : ObjectHandle();
    if (index == 0)
        Platform::TweenLocalScale(scaled, m_TargetSize * m_NormalSize, kScaleDuration);
    else if (index == 1)
        Platform::TweenLocalScale(scaled, m_NormalSize, kScaleDuration);
}

bool CUIButton::Register(Platform::ClickEvent& event, Callback ua, bool enabledMultiTouch, const char* warning) {
    if (event.PersistentListenerCount() > 0) {
        Platform::Log::Warning(std::string(warning) + Name());
        return false;
    }
    // One switch serves the whole button, so the latest accepted registration decides for every
    // event; a refused one leaves it unchanged.
    m_MultiTouchEnabled = enabledMultiTouch;
    event.AddListener(std::move(ua));
    return true;
}

void CUIButton::AddLongPress(Callback ua, bool enabledMultiTouch) {
    Register(onLongPress(), std::move(ua), enabledMultiTouch, "TMB_此按钮已有长按事件--");
}
void CUIButton::AddDoubleClick(Callback ua, bool enabledMultiTouch) {
    // OnDoubleClick() creates the event, so from this call on single clicks are delayed.
    Register(OnDoubleClick(), std::move(ua), enabledMultiTouch, "此按钮已有双击事件--");
}
void CUIButton::AddClick(Callback ua, bool enabledMultiTouch) {
    Register(onClick, std::move(ua), enabledMultiTouch, "此按钮已有点击事件--");
}
void CUIButton::AddClickTouch(Callback ua) { Register(onClick, std::move(ua), false, "TMB_此按钮已有点击事件--"); }

ButtonDoubleClickEvent& CUIButton::OnDoubleClick() {
    if (!m_OnDoubleClick) m_OnDoubleClick.emplace();
    return *m_OnDoubleClick;
}

void CUIButton::SetInteractable(bool state) {
    Platform::Button::SetInteractable(state);
    // The tint reads IsInteractable() after the base call, so it shows the resulting state and not
    // just the argument.
    if (auto* image = targetImage.Get())
        image->SetColor(IsInteractable() ? Platform::Color{1, 1, 1, 1} : Platform::Color{0, 0, 0, 1});
}

void CUIButton::SetShowState(int index) {
    if (buttonStateGroup.empty() || index == m_StateIndex) return;
    // Negative values are caught before the cast to size_t below, which would turn them into huge
    // numbers. A group of 3 accepts 0 to 2.
    if (index < 0) {
        Platform::Log::Error("按钮状态索引值错误" + Name());
        return;
    }
    if (static_cast<size_t>(index) >= buttonStateGroup.size()) {
        Platform::Log::Error("此按钮没有这个索引显示状态" + Name());
        return;
    }
    // A stored index outside the group shows nothing before; only the new state changes then.
    if (m_StateIndex >= 0 && static_cast<size_t>(m_StateIndex) < buttonStateGroup.size())
        if (auto& shown = buttonStateGroup[static_cast<size_t>(m_StateIndex)]) shown->SetSwitchedOn(false);
    m_StateIndex = index;
    // The index moves even when this handle is empty; then no object of the group is switched on.
    if (auto& next = buttonStateGroup[static_cast<size_t>(index)]) next->SetSwitchedOn(true);
}

// An index outside the group switches every object in it off.
void CUIButton::RefreshGroup() {
    for (size_t i = 0; i < buttonStateGroup.size(); ++i)
        if (auto& state = buttonStateGroup[i]) state->SetSwitchedOn(static_cast<int>(i) == m_StateIndex);
}

}  // namespace Framework
