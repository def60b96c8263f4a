/*
 * Sends a Button pointer, submit, enable and interaction changes and checks the look that results:
 * the shown state, the image's tint, its active sprite or the triggers sent. The fixture puts an
 * Image and a Button on one object and joins them through targetGraphic, so what the button does
 * can be read back from the image. Event handlers are called directly, and the tests step the
 * Engine themselves when a fade or a held look has to run on. Two further tests cover stored click
 * calls in scene data and bilinear texture reads.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/render/Texture.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"

using namespace Platform;

namespace {

constexpr float kFrame = 1.0f / 60;

class SelectableTest : public ::testing::Test {
protected:
    void SetUp() override {
        object = SceneObject::Create("Button");
        image = object->AddComponent<Image>();
        button = object->AddComponent<Button>();
        button->targetGraphic = Handle<Graphic>(image);
        // Six frames of kFrame make up this fade, so a test can stop exactly halfway after three.
        button->colors.fadeDuration = 0.1f;
    }

    // A default event counts as the primary button; a test that wants another one sets button
    // itself, as with 1 below.
    PointerEvent Primary() { return PointerEvent{}; }
    Color Tint() const { return image->TintColor(); }

    Handle<SceneObject> object;
    // Both pointers refer to components of object and own nothing.
    Image* image = nullptr;
    Button* button = nullptr;
};

// Compares each channel with a small tolerance, because a faded tint is the result of float
// arithmetic.
void ExpectColor(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 1e-4f);
    EXPECT_NEAR(got.g, want.g, 1e-4f);
    EXPECT_NEAR(got.b, want.b, 1e-4f);
    EXPECT_NEAR(got.a, want.a, 1e-4f);
}

TEST_F(SelectableTest, PointerEventsWalkTheStatesAndTheTintFadesInUnscaledTime) {
    Engine::Current().SetTimeScale(0.0f);  // a paused game still shows its buttons' looks
    auto data = Primary();
    button->OnPointerEnter(data);
    EXPECT_EQ(button->ShownState(), SelectionState::Highlighted);
    button->OnPointerDown(data);
    EXPECT_EQ(button->ShownState(), SelectionState::Pressed);
    // The selection is kept in the EventSystem, not in the button, which is how other->Select()
    // further down can take it away.
    EXPECT_EQ(EventSystem::Current().SelectedObject().Get(), object.Get());
    Engine::Current().StepFrames(3, kFrame);  // halfway: 0.05 of 0.1 s
    const Color& pressed = button->colors.pressedColor;
    const Color half = Lerp(button->colors.normalColor, pressed, 0.5f);  // no frame ran since the enter
    ExpectColor(Tint(), half);
    Engine::Current().StepFrames(3, kFrame);
    ExpectColor(Tint(), pressed);
    button->OnPointerUp(data);
    EXPECT_EQ(button->ShownState(), SelectionState::Selected);  // the press selected it
    // The pointer was still over the button after the release and Selected was shown, so Selected
    // wins over Highlighted and leaving changes nothing.
    button->OnPointerExit(data);
    EXPECT_EQ(button->ShownState(), SelectionState::Selected);
    // Selecting another control deselects this one.
    auto other = SceneObject::Create("Other")->AddComponent<Button>();
    other->Select();
    EXPECT_EQ(button->ShownState(), SelectionState::Normal);
    EXPECT_EQ(other->ShownState(), SelectionState::Selected);
}

TEST_F(SelectableTest, OnlyThePrimaryButtonPressesAndClicks) {
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    PointerEvent secondary;
    secondary.button = 1;
    button->OnPointerDown(secondary);
    EXPECT_FALSE(button->IsPointerDown());
    button->OnPointerClick(secondary);
    EXPECT_EQ(clicks, 0);
    auto primary = Primary();
    // No press came before this event: the click handler counts by itself and looks only at which
    // button it was.
    button->OnPointerClick(primary);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SelectableTest, NotInteractableShowsDisabledAndRefusesClicks) {
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // Without a fade the tint is set at once, so the colours can be checked with no frame stepped.
    button->colors.fadeDuration = 0.0f;
    button->SetInteractable(false);
    ExpectColor(Tint(), button->colors.disabledColor);
    EXPECT_FALSE(button->Click());
    button->SetInteractable(true);
    ExpectColor(Tint(), button->colors.normalColor);
    // The one click that gets through; the refused ones before and after leave the count at 1.
    EXPECT_TRUE(button->Click());
    // A canvas group above that turns interaction off counts as well.
    auto parent = SceneObject::Create("Panel");
    auto* group = parent->AddComponent<CanvasGroup>();
    object->SetParent(parent);
    // The button's own flag is still true here: the answer comes from looking up through the
    // parents.
    group->SetInteractable(false);
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_FALSE(button->Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(SelectableTest, SpriteSwapShowsTheStateSpriteOverTheImagesOwn) {
    auto own = std::make_shared<Sprite>(Sprite{"own", nullptr, {}, {}});
    auto pressed = std::make_shared<Sprite>(Sprite{"pressed", nullptr, {}, {}});
    image->SetSprite(own);
    button->SetTransition(Transition::SpriteSwap);
    button->stateSprites.pressedSprite = pressed;
    auto data = Primary();
    button->OnPointerDown(data);
    // The state sprite only covers the image's own one, which stays stored in Sprite() and shows
    // again when the state has none.
    EXPECT_EQ(image->ActiveSprite(), pressed);
    EXPECT_EQ(image->Sprite(), own);
    button->OnPointerUp(data);
    EXPECT_EQ(image->ActiveSprite(), own);  // selected has no sprite of its own: the image's
}

// Takes the animator's place on the button's object and writes down the triggers in order: "+" for
// set, "-" for reset, each followed by a space.
class TriggerRecorder : public Component, public IAnimationTriggerReceiver {
public:
    void ResetTrigger(const std::string& t) override { log += "-" + t + " "; }
    void SetTrigger(const std::string& t) override { log += "+" + t + " "; }
    std::string log;
};

TEST_F(SelectableTest, AnimationTransitionHandsTheStateTriggersToTheObjectsAnimator) {
    auto* animator = object->AddComponent<TriggerRecorder>();
    button->SetTransition(Transition::Animation);
    auto data = Primary();
    button->OnPointerDown(data);
    button->OnPointerUp(data);
    // Nothing is reset before the first trigger; from then on the trigger of the state being left
    // is reset before the next one is set.
    EXPECT_EQ(animator->log, "+Pressed -Pressed +Selected ");
}

TEST_F(SelectableTest, SubmitClicksAndHoldsThePressedLookForTheFadeDuration) {
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    button->colors.fadeDuration = 0.1f;
    Engine::Current().SetTimeScale(0.0f);
    auto data = Primary();
    button->OnSubmit(data);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->ShownState(), SelectionState::Pressed);
    Engine::Current().StepFrames(5, kFrame);  // 0.083 s
    EXPECT_EQ(button->ShownState(), SelectionState::Pressed);
    // Seven frames are 0.117 s, clearly past the 0.1 s fade; six would end right on the limit,
    // where rounding decides. The look returns to Normal, not Selected, since a submit does not
    // select the button.
    Engine::Current().StepFrames(2, kFrame);
    EXPECT_EQ(button->ShownState(), SelectionState::Normal);
}

TEST_F(SelectableTest, DisablingForgetsThePointerAndShowsThePlainLookAtOnce) {
    auto data = Primary();
    button->OnPointerDown(data);
    button->SetEnabled(false);
    EXPECT_FALSE(button->IsPointerDown());
    // No frame has run and the fade is 0.1 s, so white can only come from setting the tint
    // directly.
    ExpectColor(Tint(), Color{1, 1, 1, 1});
    button->SetEnabled(true);
    // The press had selected the button as well, yet Normal comes back: disabling drops the
    // selection along with the pointer.
    EXPECT_EQ(button->ShownState(), SelectionState::Normal);
}

TEST(ButtonSceneData, StoredCallsAreReadAndFollowAClone) {
    auto roots = SceneData::Parse(R"({"objects": [{"name": "Root", "children": [
        {"name": "Panel", "id": "panel"},
        {"name": "Close", "components": [{"type": "Button", "transition": 0,
           "onClick": [{"target": {"ref": "panel"}, "method": "SetSwitchedOn", "bool": false}]}]}]}]})")
                     .Build();
    // The stored call refers to the panel by id. In the clone it has to act on the clone's own
    // Panel and leave the one in roots[0] switched on.
    auto clone = SceneObject::Clone(roots[0]);
    auto* button = clone->FindChild("Close")->FindComponent<Button>();
    EXPECT_EQ(button->onClick.PersistentListenerCount(), 1u);
    EXPECT_EQ(button->GetTransition(), Transition::None);
    button->onClick.RemoveAllListeners();  // stored calls stay
    EXPECT_TRUE(button->Click());
    EXPECT_FALSE(clone->FindChild("Panel")->SwitchedOn());
    EXPECT_TRUE(roots[0]->FindChild("Panel")->SwitchedOn());
    EXPECT_THROW(SceneData::Parse(R"({"objects": [{"name": "B", "components": [{"type": "Button",
        "onClick": [{"method": "Quit"}]}]}]})").Build(), SceneDataError);
}

TEST(TextureSample, BilinearFromTheBottomLeftAndReadsRefusedWhenNotReadable) {
    // 2 x 2: top row alpha 0 and 255, bottom row 100 and 200.
    Texture t{"t", 2, 2, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 100, 0, 0, 0, 200}};
    struct Case {
        float u, v, alpha;
    };
    // Texel centres lie at 0.25 and 0.75, where one texel has the whole weight. At 0.5 all four
    // weigh a quarter: 555 / 4 = 138.75. Coordinates outside 0 to 1 are clamped, not wrapped, so
    // (-3, 9) reads the top-left texel like (0, 1).
    const Case cases[] = {
        {0.25f, 0.25f, 100},  // bottom-left texel centre
        {0.75f, 0.75f, 255},  // top-right
        {0.5f, 0.5f, (0 + 255 + 100 + 200) / 4.0f},
        {0.0f, 1.0f, 0},      // clamped at the corner
        {-3.0f, 9.0f, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(t.SampleBilinear(c.u, c.v).a * 255.0f, c.alpha, 1e-3f) << c.u << "," << c.v;
    t.readable = false;
    EXPECT_THROW(t.ReadPixels(), TexturePixelsNotKept);
}

}  // namespace
