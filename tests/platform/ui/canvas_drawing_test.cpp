// The UI canvas on the GPU: small screen regions read back with a tolerance.
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/render/Immediate.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using namespace Platform;

namespace {

// Inclusive pixel bounds. They start inverted, so the first pixel found sets all four, and a maxX
// still at -1 means that nothing matched.
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
};

// Tests add components under the root canvas, run a frame, then read pixels back. Reading before
// Frame would not show what was just added.
class CanvasDrawingTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 480;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a machine without a usable
        // GPU reports the reason here rather than wrong pixels later.
        ASSERT_TRUE(Gpu::Ready()) << Gpu::FailureReason();
        Input::Current().SetScreenSize(kWidth, kHeight);
        ASSERT_TRUE(FrameRenderer::Current().SetScreenDrawing(true));
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UiRect>();
        canvas->AddComponent<Canvas>();
    }

    // A child rectangle placed in screen pixels from the bottom-left corner.
    template <class T>
    T* Add(const char* name, Vec2 min, Vec2 size, Handle<SceneObject> parent = nullptr) {
        auto object = SceneObject::Create(name);
        object->SetParent(parent ? parent : canvas, false);
        auto* rect = object->AddComponent<UiRect>();
        // With anchors and pivot at zero, the offset runs from the parent's bottom-left corner to
        // this rectangle's own.
        rect->SetAnchors(Vec2(0), Vec2(0));
        rect->SetPivot(Vec2(0));
        rect->SetSizeOffset(size);
        // The parent must carry a UiRect, as the result is used unchecked. The root canvas gets
        // one in SetUp, and so does each object made by Add.
        UiRect* parentRect = object->Parent()->FindComponent<UiRect>();
        const Vec2 parentMin = parentRect->WorldRect().min;
        // Turns a screen position into one relative to the parent: (150, 150) under a parent at
        // (200, 200) becomes (-50, -50).
        rect->SetAnchorOffset(min - parentMin);
        return object->AddComponent<T>();
    }
    static void Frame() { Engine::Current().Step(1.0f / 60); }
    static Rgba8 At(int x, int y) { return FrameRenderer::Current().ReadScreen(x, y, 1, 1).At(0, 0); }
    // The box of pixels that pass the test, over the whole screen.
    template <class F>
    static Box Find(F&& test) {
        // Reads the screen once and scans the copy, instead of one read for each pixel.
        const PixelRegion all = FrameRenderer::Current().ReadScreen(0, 0, kWidth, kHeight);
        Box box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (test(all.At(x, y))) {
                    box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
                    box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
                }
        return box;
    }
    // Alpha is left out of the comparison; only the visible colour counts.
    static bool Near(Rgba8 got, Rgba8 want, int tolerance = 3) {
        auto d = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
        return d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance;
    }
    Handle<SceneObject> canvas;
};

TEST_F(CanvasDrawingTest, ImagesDrawInHierarchyOrderAtTheirScreenRectangles) {
    Add<Image>("red", {100, 100}, {100, 50})->SetColor({1, 0, 0, 1});
    Add<Image>("green", {150, 120}, {100, 50})->SetColor({0, 1, 0, 1});  // a later sibling covers
    Frame();
    // Green covers only the upper right part of red. Rows 100 to 119 still reach x = 199 and
    // columns 100 to 149 still reach y = 149, so the box keeps the full extent of red. The bounds
    // are inclusive, hence 199 for a width of 100 starting at 100.
    const Box red = Find([](Rgba8 c) { return c.r > 200 && c.g < 50; });
    EXPECT_EQ(red.minX, 100);
    EXPECT_EQ(red.minY, 100);
    EXPECT_EQ(red.maxX, 199);
    EXPECT_EQ(red.maxY, 149);
    EXPECT_TRUE(Near(At(160, 130), {0, 255, 0, 255})) << "the overlap shows the later sibling";
    EXPECT_TRUE(Near(At(10, 10), {0, 0, 0, 255}));
}

TEST_F(CanvasDrawingTest, CanvasGroupAlphaMultipliesAndARectMaskClips) {
    auto* panel = Add<Image>("panel", {0, 0}, {100, 100});
    panel->SetColor({1, 1, 1, 0.5f});
    panel->Object().AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    // Nothing has been drawn before the first frame.
    EXPECT_EQ(CanvasRenderer::Current().LastDrawCalls(), 0);
    Frame();
    const Rgba8 quarter = At(50, 50);
    EXPECT_NEAR(quarter.r, 64, 3) << "0.5 x 0.5 of white over black";

    auto* view = Add<Image>("view", {200, 200}, {50, 40});
    // The view is fully transparent, so it adds no colour of its own and serves only as the
    // clipping rectangle.
    view->SetColor({0, 0, 0, 0});
    view->Object().AddComponent<RectMask>();
    // Extends past the view on all sides, from 150 up to 349, so each edge of the blue box found
    // below comes from the mask.
    Add<Image>("content", {150, 150}, {200, 200}, view->ObjectHandle())->SetColor({0, 0, 1, 1});
    Frame();
    // The panel is still on screen, but its grey of about 64 stays far below this threshold.
    const Box blue = Find([](Rgba8 c) { return c.b > 200; });
    EXPECT_EQ(blue.minX, 200);
    EXPECT_EQ(blue.minY, 200);
    EXPECT_EQ(blue.maxX, 249);
    EXPECT_EQ(blue.maxY, 239);
}

TEST_F(CanvasDrawingTest, TextsDrawInsideTheirRectangleAndImagesSharingATextureBatch) {
    // Sixteen bytes of 255 are four opaque white pixels of four channels each.
    auto texture = std::make_shared<Texture>("white", 2, 2, std::vector<uint8_t>(16, 255));
    auto sprite = std::make_shared<Sprite>(Sprite{"s", texture, {0, 0, 2, 2}});
    // All ten tiles share one sprite and so one texture, which lets them go into a single draw
    // call.
    for (int i = 0; i < 10; ++i) Add<Image>("tile", {float(i * 10), 400}, {8, 8})->SetSprite(sprite);
    auto* text = Add<Text>("label", {40, 200}, {240, 60});
    text->SetText("正在更新 42%");
    text->SetFontSize(30);
    text->SetColor({1, 1, 0, 1});
    text->SetAlignment(TextAnchor::MiddleCenter);
    Frame();
    EXPECT_EQ(CanvasRenderer::Current().LastDrawCalls(), 2) << "the tiles in one call, the text in another";
    // The limit on blue keeps the white tiles out, so only text pixels are measured.
    const Box yellow = Find([](Rgba8 c) { return c.r > 128 && c.g > 128 && c.b < 64; });
    ASSERT_FALSE(yellow.Empty());
    EXPECT_GE(yellow.minX, 40);
    // The rectangle starts at 40 and is 240 wide, so its last column is 279; in the same way its
    // last row is 259.
    EXPECT_LE(yellow.maxX, 279);
    EXPECT_GE(yellow.minY, 200);
    EXPECT_LE(yellow.maxY, 259);
    // The middle of the rectangle is 40 + 240 / 2 = 160. The tolerance allows for uneven space
    // around the glyphs.
    EXPECT_NEAR((yellow.minX + yellow.maxX) / 2.0, 160, 4) << "centred";
    EXPECT_GT(yellow.maxX - yellow.minX, 120) << "six characters at 30 pixels";
}

TEST_F(CanvasDrawingTest, ARawImageShowsARenderTexture) {
    auto surface = std::make_shared<RenderTexture>(16, 16);
    // Fills the texture directly with cyan, then clears the render target again before the frame
    // is drawn.
    Immediate::SetRenderTarget(surface.get());
    Immediate::Clear(true, true, {0, 1, 1, 1});
    Immediate::SetRenderTarget(nullptr);
    Add<RawImage>("raw", {10, 10}, {32, 32})->SetTexture(surface);
    Frame();
    // The image spans 10 to 41 on both axes, so (26, 26) is near its middle and (50, 50) lies
    // outside on the black background.
    EXPECT_TRUE(Near(At(26, 26), {0, 255, 255, 255}));
    EXPECT_TRUE(Near(At(50, 50), {0, 0, 0, 255}));
}

}  // namespace
