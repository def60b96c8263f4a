/*
 * Sends a CUIButton the pointer and submit events a user's input would cause and checks which of
 * its click, double-click and long-press listeners run. Time is stepped by hand, because a click
 * waits for a possible second one when a double-click listener exists, and a long press needs the
 * finger held down. The touches set on the input decide whether a press by a further finger is
 * ignored. Other tests cover the press scaling, the display states, listeners that come from UI
 * data, and what hiding or cloning does to a button.
 */
#include "UiWidgetFixture.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/Image.h"
#include "ui/CUIButton.h"
#include "ui/CUICollider.h"

using namespace Framework;
using Platform::Vec3;

namespace {

class CUIButtonTest : public UiWidgetTest {
protected:
    void SetUp() override {
        object = Widget("OkButton");
        button = object->AddComponent<CUIButton>();
        // Presses scale the object only under this transition, so it is set for all tests; the
        // scaling test switches to the colour tint itself.
        button->SetTransition(Platform::Transition::Animation);
    }

    // One finger (the mouse) pressing and releasing over the button.
    void Down(int finger = -1) {
        auto d = Finger(finger);
        button->OnPointerDown(d);
    }
    // The release must come before the click, and both use the same event data, as in a real
    // press.
    void Up(int finger = -1) {
        auto d = Finger(finger);
        button->OnPointerUp(d);
        button->OnPointerClick(d);
    }
    // No frame passes between press and release, so the press has no duration and can't become a
    // long one.
    void Click() {
        Down();
        Up();
    }
    // The second argument is the button's multi-touch switch, kept off here.
    void CountClicks() { button->AddClick([this] { ++clicks; }, false); }
    void CountDoubleClicks() { button->AddDoubleClick([this] { ++doubles; }, false); }
    void CountLongPresses() { button->AddLongPress([this] { ++longPresses; }, false); }

    Platform::Handle<Platform::SceneObject> object;
    CUIButton* button = nullptr;
    int clicks = 0, doubles = 0, longPresses = 0;
};

TEST_F(CUIButtonTest, HasAnInvisibleHitAreaAndKeepsItsCreationScaleAsTheNormalSize) {
    EXPECT_NE(object->FindComponent<CUICollider>(), nullptr);
    auto big = Widget("Big");
    // The scale has to be set before the component is added, because the button reads it at that
    // moment.
    big->SetLocalScale(Vec3(2, 2, 2));
    EXPECT_EQ(big->AddComponent<CUIButton>()->m_NormalSize, Vec3(2, 2, 2));
}

TEST_F(CUIButtonTest, WithOnlyAClickListenerAClickFiresAtOnce) {
    CountClicks();
    Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(CUIButtonTest, TheWindowCountsScaledTime) {
    CountClicks();
    CountDoubleClicks();
    Platform::Engine::Current().SetTimeScale(0.5f);
    Click();
    // The window is still open after 0.25 s of game time. The next 0.2 s bring it to 0.35 s, and
    // the single click is delivered. Measured in unscaled time, it would have fired already.
    Seconds(0.5f);  // 0.25 s of game time
    EXPECT_EQ(clicks, 0);
    Seconds(0.2f);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CUIButtonTest, AnExitEndsThePressBeforeItIsLong) {
    CountLongPresses();
    Down();
    auto d = Finger();
    button->OnPointerExit(d);
    // Longer than a long press needs; the next test gets one within 0.7 s.
    Seconds(1);
    EXPECT_EQ(longPresses, 0);
}

TEST_F(CUIButtonTest, LongPressesIgnoreTheInteractableFlag) {
    CountLongPresses();
    CountClicks();
    Down();
    // Switched off in the middle of the press: the long press still arrives, while the click at
    // the release is refused.
    button->SetInteractable(false);
    Seconds(0.7f);
    EXPECT_EQ(longPresses, 1);
    Up();
    EXPECT_EQ(clicks, 0);
}

TEST_F(CUIButtonTest, AnExitWithOneTouchReArmsTheButton) {
    Touches({0, 1});
    // With two fingers on the screen the press of the second is ignored, and the button stays
    // disarmed until an exit with a single touch left.
    Down(1);
    EXPECT_FALSE(button->IsTriggerEvent());
    Touches({1});
    auto d = Finger(1);
    button->OnPointerExit(d);
    EXPECT_TRUE(button->IsTriggerEvent());
}

TEST_F(CUIButtonTest, PressAndReleaseScaleOnlyUnderTheAnimationTransition) {
    object->SetLocalScale(Vec3(2, 2, 2));
    // The button took its normal size at creation, when the scale was still 1, so it must be
    // brought in line with the new scale. A press then goes to 1.1 times that size, 2.2.
    button->m_NormalSize = Vec3(2, 2, 2);
    Down();
    Frames(1);  // 0.05 s: past the 0.03 s tween
    EXPECT_EQ(object->LocalScale(), Vec3(2.2f, 2.2f, 2.2f));
    Up();
    Frames(1);
    EXPECT_EQ(object->LocalScale(), Vec3(2, 2, 2));

    // A target scales instead of the button; the colour tint scales nothing.
    auto target = Widget("Icon");
    button->target = target;
    Down();
    Frames(1);
    // The icon's own scale is 1, yet it grows to 2.2: the size is computed from the button's
    // m_NormalSize, not from the target.
    EXPECT_EQ(target->LocalScale(), Vec3(2.2f, 2.2f, 2.2f));
    Up();
    button->SetTransition(Platform::Transition::ColorTint);
    button->target = nullptr;
    Down();
    Frames(1);
    EXPECT_EQ(object->LocalScale(), Vec3(2, 2, 2));
}

TEST_F(CUIButtonTest, RegistrationsRefuseEventsWithListenersFromTheUiData) {
    auto roots = Platform::SceneData::Parse(R"({"objects": [{"name": "Panel", "id": "panel"},
        {"name": "Data", "components": [{"type": "UiRect"}, {"type": "CUIButton",
          "onClick": [{"target": {"ref": "panel"}, "method": "SetSwitchedOn", "bool": false}],
          "onLongPress": [{"target": {"ref": "panel"}, "method": "SetSwitchedOn", "bool": true}]}]}]})")
                     .Build();
    auto* data = roots[1]->FindComponent<CUIButton>();
    int called = 0;
    auto count = [&] { ++called; };
    data->AddClick(count, true);
    data->AddClickTouch(count);
    data->AddLongPress(count, true);
    EXPECT_EQ(log.Messages(Platform::LogLevel::Warning),
              (std::vector<std::string>{"此按钮已有点击事件--Data", "TMB_此按钮已有点击事件--Data",
                                        "TMB_此按钮已有长按事件--Data"}));
    // A refused registration leaves the switch alone, even though true was passed.
    EXPECT_FALSE(data->MultiTouchEnabled());
    // ListenerCount leaves out listeners from the UI data, so 0 means that nothing was added at
    // run time.
    EXPECT_EQ(data->onClick.ListenerCount(), 0u);
    EXPECT_EQ(data->onLongPress().ListenerCount(), 0u);
    // The double-click event never comes from the data; the last registration sets the switch.
    data->AddDoubleClick(count, true);
    EXPECT_TRUE(data->MultiTouchEnabled());
    // Repeated registrations add repeated listeners.
    button->AddClick(count, false);
    button->AddClick(count, false);
    Click();
    EXPECT_EQ(called, 2);
}

TEST_F(CUIButtonTest, DisplayStatesShowExactlyOneAndRefuseBadIndices) {
    std::vector<Platform::Handle<Platform::SceneObject>> states;
    for (const char* name : {"Locked", "Open", "Done"}) {
        states.push_back(Platform::SceneObject::Create(name));
        states.back()->SetParent(object);
    }
    // Set before the first frame, since the start step is what applies state 0.
    button->buttonStateGroup = states;
    Frames(1);  // the start step shows state 0 only
    EXPECT_TRUE(states[0]->SwitchedOn());
    EXPECT_FALSE(states[1]->SwitchedOn());
    EXPECT_FALSE(states[2]->SwitchedOn());
    button->SetShowState(2);
    EXPECT_EQ(button->stateIndex(), 2);
    EXPECT_FALSE(states[0]->SwitchedOn());
    EXPECT_TRUE(states[2]->SwitchedOn());
    // With three states the valid indices are 0 to 2. An index too high and a negative one give
    // different messages, and both leave the shown state as it was.
    button->SetShowState(3);
    button->SetShowState(-1);
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
              (std::vector<std::string>{"此按钮没有这个索引显示状态OkButton", "按钮状态索引值错误OkButton"}));
    EXPECT_EQ(button->stateIndex(), 2);
    button->setStateIndex(1);
    EXPECT_TRUE(states[1]->SwitchedOn());
    EXPECT_FALSE(states[2]->SwitchedOn());
}

TEST_F(CUIButtonTest, SetInteractableTintsTheTargetImageAndGatesClicks) {
    auto* image = Widget("Face")->AddComponent<Platform::Image>();
    button->targetImage = Platform::Handle<Platform::Image>(image);
    CountClicks();
    button->SetInteractable(false);
    EXPECT_EQ(image->GetColor(), (Platform::Color{0, 0, 0, 1}));
    Click();
    EXPECT_EQ(clicks, 0);
    button->SetInteractable(true);
    EXPECT_EQ(image->GetColor(), (Platform::Color{1, 1, 1, 1}));
    Click();
    EXPECT_EQ(clicks, 1);
    // Only the primary button clicks.
    auto right = Finger(-1, 1);
    // Button 1 instead of 0, sent as a bare click to the button that has just accepted one.
    button->OnPointerClick(right);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CUIButtonTest, SubmitClicksUnlessAMultiTouchPressIsBeingIgnored) {
    CountClicks();
    auto d = Finger();
    button->OnSubmit(d);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->ShownState(), Platform::SelectionState::Pressed);
    Touches({0, 1});
    Down(1);
    // The press of the second finger is being ignored, and that blocks the submit too, so the
    // count stays at 1.
    button->OnSubmit(d);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CUIButtonTest, HidingTheButtonDuringAPressEndsThePressAndDropsThePendingClick) {
    CountLongPresses();
    CountClicks();
    CountDoubleClicks();
    Frames(1);
    Click();   // opens the window
    Down();    // a second press, cut short
    object->SetSwitchedOn(false);
    // Enough for both the click window and a long press to run out, had either survived the
    // hiding.
    Seconds(1);
    object->SetSwitchedOn(true);
    Frames(2);
    EXPECT_EQ(longPresses, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->IsDelayClick());
    Click();  // a fresh first click after showing again
    Seconds(0.5f);
    // Exactly one: the new click counts, and the one from before the hiding isn't delivered late.
    EXPECT_EQ(clicks, 1);
}

TEST_F(CUIButtonTest, ACloneKeepsTheSettingsAndTheDataListenersButNotTheRunTimeOnes) {
    auto state = Platform::SceneObject::Create("State");
    state->SetParent(object);
    button->buttonStateGroup = {state};
    // A persistent listener stands for one from the UI data; the click listener below is a
    // run-time one.
    button->onLongPress().AddPersistentListener([] {});
    CountClicks();
    auto copy = Platform::SceneObject::Clone(object);
    auto* clone = copy->FindComponent<CUIButton>();
    ASSERT_NE(clone, nullptr);
    // Adding a CUIButton brings a CUICollider with it, and the clone must not end up with a
    // second.
    EXPECT_EQ(copy->FindComponents<CUICollider>().size(), 1u);
    EXPECT_EQ(clone->GetTransition(), Platform::Transition::Animation);
    EXPECT_EQ(clone->onClick.ListenerCount(), 0u);
    EXPECT_EQ(clone->onLongPress().PersistentListenerCount(), 1u);
    ASSERT_EQ(clone->buttonStateGroup.size(), 1u);
    // The reference points to the clone's own child, not to the original's, so switching states on
    // the copy doesn't touch the source.
    EXPECT_EQ(clone->buttonStateGroup[0].Get(), copy->FindChild("State").Get());
}

}  // namespace
