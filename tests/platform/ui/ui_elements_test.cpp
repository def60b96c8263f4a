/*
 * Checks how rectangles follow their parent, how a slider clamps its value, how canvas groups
 * combine, and that scene data and clones carry the same settings. Child() builds a 400 x 200
 * canvas centred on the origin, so its edges lie at x = -200 and 200 and y = -100 and 100; the
 * expected positions are worked out from these. Setters are followed at once by getters, with no
 * frame stepped in between, so derived values have to be up to date on reading.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using namespace Platform;

namespace {

class UiTest : public ::testing::Test {
protected:
    // A 400 x 200 canvas at the origin with a child rectangle.
    UiRect* Child() {
        // Each call replaces the canvas handle, so a test that calls this in a loop destroys the
        // old canvas first.
        canvas = SceneObject::Create("Canvas");
        auto* root = canvas->AddComponent<UiRect>();
        // With no parent rectangle to stretch against, the size offset is the size itself.
        root->SetSizeOffset(Vec2(400, 200));
        auto child = SceneObject::Create("Child");
        child->SetParent(canvas, false);
        return child->AddComponent<UiRect>();
    }
    Handle<SceneObject> canvas;
};

TEST_F(UiTest, AnchorOffsetIsThePivotsOffsetFromTheAnchorReference) {
    struct Case {
        Vec2 anchorMin, anchorMax, pivot, anchored, local;
    };
    // The reference point lies between the two anchors at the pivot's fraction, and the offset is
    // added to it. Bottom left: -200 + 10 = -190 and -100 + 20 = -80. Top right: 200 - 5 = 195 and
    // 100 - 5 = 95. Stretched with pivot x 0, the reference is the left end, -200; with pivot 0.5
    // it is the middle, 0.
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {10, 20}},      // centre anchor
        {{0, 0}, {0, 0}, {0.5f, 0.5f}, {10, 20}, {-190, -80}},               // bottom left corner
        {{1, 1}, {1, 1}, {0, 0}, {-5, -5}, {195, 95}},                       // top right corner
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},                      // stretched
        {{0, 0}, {1, 0}, {0, 0}, {3, 4}, {-200 + 0 + 3, -100 + 4}},          // stretched along the bottom, pivot left
    };
    for (const Case& c : cases) {
        UiRect* rect = Child();
        rect->SetAnchors(c.anchorMin, c.anchorMax);
        rect->SetPivot(c.pivot);
        rect->SetAnchorOffset(c.anchored);
        EXPECT_EQ(Vec2(rect->Object().LocalPosition()), c.local);
        EXPECT_EQ(rect->AnchorOffset(), c.anchored);
        SceneObject::DestroyImmediate(canvas);
    }
}

TEST_F(UiTest, MovingTheTransformMovesTheAnchorOffsetToo) {
    UiRect* rect = Child();
    rect->SetAnchors(Vec2(0, 1), Vec2(0, 1));  // top left
    // This is exactly the canvas's top left corner, where the anchor is, so the offset read back
    // must be zero.
    rect->Object().SetLocalPosition(Vec3(-200, 100, 0));
    EXPECT_EQ(rect->AnchorOffset(), Vec2(0, 0));
}

TEST_F(UiTest, SizeStretchesWithTheParent) {
    UiRect* rect = Child();
    rect->SetAnchors(Vec2(0, 0), Vec2(1, 0.5f));
    rect->SetSizeOffset(Vec2(-20, 10));
    // The anchors span the full width and half the height, and the size offset is added: 400 - 20
    // = 380 and 100 + 10 = 110.
    EXPECT_EQ(rect->Size(), Vec2(380, 110));
    rect->SetPivot(Vec2(0, 0));
    const Rect local = rect->LocalRect();
    EXPECT_EQ(local.min, Vec2(0, 0));
    EXPECT_EQ(local.size, Vec2(380, 110));
    canvas->SetLocalPosition(Vec3(1000, 0, 0));
    rect->SetAnchorOffset(Vec2(10, 0));
    const Rect world = rect->WorldRect();
    // The rectangle reaches from (810, -100) to (1190, 10), so y = 0 is inside and y = 20 lies
    // above its top edge.
    EXPECT_EQ(world.min, Vec2(1000 - 200 + 10, -100));
    EXPECT_TRUE(world.Contains(Vec2(1000, 0)));
    EXPECT_FALSE(world.Contains(Vec2(1000, 20)));
}

TEST_F(UiTest, SliderKeepsItsValueInRange) {
    auto* slider = SceneObject::Create("S")->AddComponent<Slider>();
    slider->SetRange(10, 20);
    EXPECT_EQ(slider->Value(), 10.0f);  // the old value 0 is clamped into the new range
    slider->SetValue(25);
    EXPECT_EQ(slider->Value(), 20.0f);
    slider->SetValue(12.6f);
    // (12.6 - 10) / (20 - 10) = 0.26.
    EXPECT_NEAR(slider->NormalizedValue(), 0.26f, 1e-5f);
    // Turning whole numbers on rounds the value already held, 12.6 to 13, without waiting for the
    // next SetValue.
    slider->SetWholeNumbers(true);
    EXPECT_EQ(slider->Value(), 13.0f);
    slider->SetNormalizedValue(2.0f);
    EXPECT_EQ(slider->Value(), 20.0f);
    // A range of no width would mean dividing zero by zero; the normalized value is defined as 0
    // there.
    slider->SetRange(5, 5);
    EXPECT_EQ(slider->NormalizedValue(), 0.0f);
}

TEST_F(UiTest, CanvasGroupsMultiplyDownTheHierarchy) {
    auto outer = SceneObject::Create("Outer");
    auto inner = SceneObject::Create("Inner");
    inner->SetParent(outer, false);
    outer->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    auto* group = inner->AddComponent<CanvasGroup>();
    group->SetAlpha(0.5f);
    group->SetInteractable(false);
    // 0.5 * 0.5; powers of two are exact in floats, so plain equality is fine.
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*inner), 0.25f);
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*outer), 0.5f);
    EXPECT_FALSE(CanvasGroup::IsInteractable(*inner));
    // Interaction is inherited downwards only: the inner group's refusal does not reach its
    // parent.
    EXPECT_TRUE(CanvasGroup::IsInteractable(*outer));
    // A disabled group counts as if it were not there, which leaves the outer 0.5 alone.
    group->SetEnabled(false);
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*inner), 0.5f);
    group->SetAlpha(3.0f);
    EXPECT_EQ(group->Alpha(), 1.0f);
}

TEST_F(UiTest, SceneDataPlacesEveryElementAndClonesCarryTheirSettings) {
    const char* json = R"({"objects": [{"name": "Canvas", "components": [{"type": "UiRect", "sizeOffset": [800, 600]}],
        "children": [
          {"name": "Bar", "components": [
             {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeOffset": [-40, 30],
              "anchorOffset": [0, 20]},
             {"type": "Slider", "minValue": 0, "maxValue": 100, "value": 150},
             {"type": "CanvasGroup", "alpha": 0.5, "interactable": false}]},
          {"name": "Icon", "components": [
             {"type": "Image", "color": [1, 0, 0, 0.5], "raycastTarget": false, "sprite": {"asset": {"name": "icon"}}}]},
          {"name": "Label", "components": [
             {"type": "Text", "text": "你好", "fontSize": 24, "color": [0, 1, 0, 1], "richText": false}]}
        ]}]})";
    auto objects = SceneData::Parse(json).Build();
    ASSERT_EQ(objects.size(), 1u);
    auto bar = objects[0]->FindChild("Bar");
    auto* rect = bar->FindComponent<UiRect>();
    // Anchored along the parent's whole width of 800: 800 - 40 = 760. The height comes from the
    // size offset alone.
    EXPECT_EQ(rect->Size(), Vec2(760, 30));
    EXPECT_EQ(rect->AnchorOffset(), Vec2(0, 20));
    // The canvas is 600 high, so its bottom edge is at -300; pivot x 0.5 puts the reference in the
    // middle, x = 0.
    EXPECT_EQ(Vec2(bar->LocalPosition()), Vec2(0, -300 + 20));
    // The stored 150 goes through the same clamping as SetValue.
    EXPECT_EQ(bar->FindComponent<Slider>()->Value(), 100.0f);
    EXPECT_EQ(bar->FindComponent<CanvasGroup>()->Alpha(), 0.5f);
    EXPECT_FALSE(bar->FindComponent<CanvasGroup>()->Interactable());
    auto* image = objects[0]->FindChild("Icon")->FindComponent<Image>();
    EXPECT_EQ(image->GetColor(), (Color{1, 0, 0, 0.5f}));
    EXPECT_FALSE(image->RaycastTarget());
    // No bundle is loaded here; the reference alone yields a sprite that carries the asset's name.
    // The assert guards the dereference that follows.
    ASSERT_TRUE(image->SpriteRef());
    EXPECT_EQ(image->SpriteRef()->name, "icon");
    auto* text = objects[0]->FindChild("Label")->FindComponent<Text>();
    EXPECT_EQ(text->GetText(), "你好");
    EXPECT_EQ(text->FontSize(), 24);
    EXPECT_FALSE(text->RichText());
    EXPECT_EQ(text->Alpha(), 1.0f);
    // A lookup by the base type finds the Image.
    EXPECT_NE(objects[0]->FindChild("Icon")->FindComponent<Graphic>(), nullptr);

    auto copy = SceneObject::Clone(objects[0]);
    EXPECT_EQ(copy->FindChild("Label")->FindComponent<Text>()->GetText(), "你好");
    EXPECT_EQ(copy->FindChild("Bar")->FindComponent<UiRect>()->Size(), Vec2(760, 30));
    EXPECT_EQ(copy->FindChild("Bar")->FindComponent<Slider>()->Value(), 100.0f);
    EXPECT_EQ(copy->FindChild("Icon")->FindComponent<Image>()->GetColor(), (Color{1, 0, 0, 0.5f}));
}

}  // namespace
