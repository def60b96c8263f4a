// The widgets driven the way players drive them: input timelines (mouse, fingers, clicks by
// name) through the UI event system's raycast and dispatch, on a 720 x 1280 screen at 60 fps.
#include <gtest/gtest.h>

#include "../platform/ui/UiInputFixture.h"
#include "platform/loop/Log.h"
#include "platform/render/Texture.h"
#include "ui/CUIAlphaIsAcceptRaycast.h"
#include "ui/CUIButton.h"
#include "ui/CUIPointerUp.h"

using namespace Framework;
using namespace Platform;

namespace {

// The screen, root canvas, timeline and event log of the engine's own UI input tests.
class WidgetEventsTest : public UiInputTest::UiInputFixture {
protected:
    // A 200 x 100 button centred at (x, y), hit through its collider only.
    CUIButton* Button(const std::string& name, float x, float y) {
        auto* button = Box(name, Vec2(x, y), Vec2(200, 100), nullptr, false)->AddComponent<CUIButton>();
        button->SetTransition(Transition::Animation);
        button->AddLongPress([this, name] { log.push_back(name + ":long"); }, false);
        button->AddClick([this, name] { log.push_back(name + ":click"); }, false);
        return button;
    }
    // Steps to the end of frame n (1-based) of the timeline.
    void Until(int frame) { Engine::Current().StepFrames(frame - Engine::Current().Time().frameCount, 1.0f / 60); }
};

TEST_F(WidgetEventsTest, AClickByNameReachesTheButtonThroughItsCollider) {
    Button("Ok", 360, 640);
    Play("5 click Ok\n", 10);
    EXPECT_EQ(Joined(), "Ok:click");
}

TEST_F(WidgetEventsTest, TwoPressesDecideBetweenADoubleClickAndTwoClicks) {
    CUIButton* button = Button("Ok", 360, 640);
    button->AddDoubleClick([this] { log.push_back("Ok:double"); }, false);
    // 0.1 s apart, then (after the window) 0.5 s apart.
    Play("10 down 360 640\n11 up 360 640\n16 down 360 640\n17 up 360 640\n"
         "60 down 360 640\n61 up 360 640\n90 down 360 640\n91 up 360 640\n",
         59);
    EXPECT_EQ(Joined(), "Ok:double");
    Until(80);
    EXPECT_EQ(Joined(), "Ok:double Ok:click");
    Until(130);
    EXPECT_EQ(Joined(), "Ok:double Ok:click Ok:click");
}

TEST_F(WidgetEventsTest, AHeldPressIsALongPressAndItsReleaseNoClick) {
    CUIButton* button = Button("Ok", 360, 640);
    Play("10 down 360 640\n52 up 360 640\n60 down 360 640\n61 up 360 640\n", 45);
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(button->Object().LocalScale(), Vec3(1.1f, 1.1f, 1.1f));  // pressed look while held
    Until(50);
    EXPECT_EQ(Joined(), "Ok:long");
    Until(70);
    EXPECT_EQ(Joined(), "Ok:long Ok:click");  // once per press, and the next press clicks
    EXPECT_EQ(button->Object().LocalScale(), Vec3(1, 1, 1));
}

TEST_F(WidgetEventsTest, ASecondFingerWhileOneTouchesIsIgnoredUntilAOneFingerRelease) {
    CUIButton* button = Button("Ok", 360, 640);
    SceneObject& object = button->Object();
    // Finger 0 holds off the button; finger 1 presses the button for 0.7 s and lifts.
    Play("1 touch 0 down 600 1200\n"
         "5 touch 1 down 360 640\n"
         "47 touch 1 up 360 640\n"
         "60 touch 0 up 600 1200\n"
         // Alone now: finger 2's press is still ignored, its release re-arms the button.
         "70 touch 2 down 360 640\n"
         "115 touch 2 up 360 640\n"
         "130 touch 3 down 360 640\n"
         "140 touch 3 up 360 640\n",
         10);
    EXPECT_EQ(object.LocalScale(), Vec3(1, 1, 1)) << "no press animation";
    Until(65);
    EXPECT_EQ(Joined(), "") << "no click, no long press";
    Until(75);
    EXPECT_EQ(object.LocalScale(), Vec3(1, 1, 1));
    Until(114);
    EXPECT_EQ(Joined(), "") << "still no long press";
    Until(116);
    EXPECT_TRUE(button->IsTriggerEvent());
    EXPECT_EQ(Joined(), "Ok:click") << "the release re-armed the button before its click";
    Until(135);
    EXPECT_EQ(object.LocalScale(), Vec3(1.1f, 1.1f, 1.1f)) << "responsive again";
    Until(145);
    EXPECT_EQ(Joined(), "Ok:click Ok:click");
}

TEST_F(WidgetEventsTest, WithMultiTouchEnabledByTheLastRegistrationASecondFingerPresses) {
    CUIButton* button = Button("Ok", 360, 640);
    button->AddClick([this] { log.push_back("Ok:second listener"); }, true);
    Play("1 touch 0 down 600 1200\n5 touch 1 down 360 640\n10 touch 1 up 360 640\n", 8);
    EXPECT_EQ(button->Object().LocalScale(), Vec3(1.1f, 1.1f, 1.1f));
    Until(12);
    EXPECT_EQ(Joined(), "Ok:click Ok:second listener");
}

TEST_F(WidgetEventsTest, AnImageTakesPressesOnlyWhereItIsNotTransparent) {
    Button("Back", 360, 640);
    // In front: a 200 x 100 image whose texture's left half is transparent.
    auto texture = std::make_shared<Texture>();
    texture->name = "half";
    texture->width = 2;
    texture->height = 1;
    texture->pixels = {255, 255, 255, 0, 255, 255, 255, 255};
    CUIButton* front = Button("Front", 360, 640);
    auto* image = front->Object().AddComponent<Image>();
    image->SetSprite(std::make_shared<Sprite>(Sprite{"half", texture, {0, 0, 2, 1}, {0.5f, 0.5f}}));
    front->Object().AddComponent<CUIAlphaIsAcceptRaycast>();
    Play("5 down 280 640\n6 up 280 640\n10 down 440 640\n11 up 440 640\n", 15);
    EXPECT_EQ(Joined(), "Back:click Front:click");
}

TEST_F(WidgetEventsTest, PointerUpReachesTheScriptHookThroughTheTrigger) {
    auto object = Box("Panel", Vec2(360, 640), Vec2(300, 300));
    auto* up = object->AddComponent<CUIPointerUp>();
    up->OnAddPointerUpListener([this] { log.push_back("up"); });
    Play("5 down 360 640\n8 up 100 100\n", 10);
    EXPECT_EQ(Joined(), "up");  // the press's object gets the up, wherever the release is
}

}  // namespace
