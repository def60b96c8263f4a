// Pixel tests of the GPU path: small regions read back with a tolerance.
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/render/Immediate.h"
#include "platform/render/Material.h"
#include "platform/render/RenderTexture.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

::testing::AssertionResult Near(Rgba8 got, Rgba8 want, int tolerance = 3) {
    // The difference is taken in int, so 0 against 255 gives 255 in either order. With the default
    // tolerance of 3, a channel of 252 passes for 255 and 251 does not.
    auto d = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
        d(got.a, want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    // The channels are cast because a uint8_t would be streamed as a character, not as a number.
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                         << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b) << "," << int(want.a) << ")";
}

class DrawingTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so without a working GPU the
    // reason is printed and no drawing call runs.
    void SetUp() override { ASSERT_TRUE(Gpu::Ready()) << Gpu::FailureReason(); }
};

TEST_F(DrawingTest, ImmediateQuadsStampIntoARenderTextureThroughTheOrthographicUnitSquare) {
    auto target = std::make_shared<RenderTexture>(64, 32);
    Immediate::SetRenderTarget(target.get());
    Immediate::PushMatrix();
    Immediate::Clear(true, true, Color{1, 1, 1, 1});
    Immediate::PopMatrix();

    MaterialPtr brush = Material::Create(Shaders::kBrush);
    brush->SetMainColor(Color{1, 0, 0, 1});
    Immediate::PushMatrix();
    // Maps 0 to 1 on both axes onto the whole target, whatever its size. On 64 by 32 pixels, x
    // from 0.5 to 1 covers columns 32 to 63, and y from 0 to 0.5 covers rows 0 to 15, with row 0
    // at the bottom.
    Immediate::LoadOrtho();
    ASSERT_TRUE(brush->SetPass(0));
    Immediate::BeginQuads();  // the right half of the target, the lower half of it
    Immediate::TexCoord(0, 0), Immediate::Vertex(0.5f, 0.0f, 0);
    Immediate::TexCoord(1, 0), Immediate::Vertex(1.0f, 0.0f, 0);
    Immediate::TexCoord(1, 1), Immediate::Vertex(1.0f, 0.5f, 0);
    Immediate::TexCoord(0, 1), Immediate::Vertex(0.5f, 0.5f, 0);
    Immediate::End();
    Immediate::PopMatrix();
    // Both pushes above have been popped, so nothing is left on the stack for later drawing.
    EXPECT_EQ(Immediate::MatrixDepth(), 0);

    PixelRegion all = target->ReadBack(0, 0, 64, 32);
    ASSERT_FALSE(all.Empty());
    EXPECT_TRUE(Near(all.At(48, 8), {255, 0, 0, 255})) << "inside the stamp";
    EXPECT_TRUE(Near(all.At(16, 8), {255, 255, 255, 255})) << "left of it";
    EXPECT_TRUE(Near(all.At(48, 24), {255, 255, 255, 255})) << "above it";
    // Finds the exact bounds of the stamp, which the three samples cannot show. Green tells the
    // colours apart: 0 in the red stamp, 255 in the white ground. The bounds start inside out, so
    // a stamp that drew nothing leaves 64 and -1 and fails the checks.
    int minX = 64, maxX = -1, minY = 32, maxY = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (all.At(x, y).g < 128) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    EXPECT_EQ(minX, 32);
    EXPECT_EQ(maxX, 63);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxY, 15);
}

TEST_F(DrawingTest, SceneRenderersDrawByLayerThenOrder) {
    Input::Current().SetScreenSize(128, 256);  // 6.4 units to the top: 20 pixels a unit
    ASSERT_TRUE(FrameRenderer::Current().SetScreenDrawing(true));
    // Sixteen bytes of 255 are four opaque white pixels, so a sprite shows exactly the colour set
    // on its renderer.
    auto texture = std::make_shared<Texture>("white", 2, 2, std::vector<uint8_t>(16, 255));
    auto sprite = std::make_shared<Sprite>(Sprite{"s", texture, {0, 0, 2, 2}, {0.5f, 0.5f}});
    auto add = [&](const char* name, Color color, const char* layer, int order, Vec3 at) {
        // The local handle ends with the lambda, yet the sprites are drawn in the later frame: the
        // scene keeps the object alive.
        auto object = SceneObject::Create(name);
        object->SetLocalPosition(at);
        object->SetLocalScale(Vec3(100.0f));  // a 2-pixel sprite at 100 pixels a unit: 2 units wide
        auto* renderer = object->AddComponent<SpriteRenderer>();
        renderer->SetSprite(sprite);
        renderer->SetColor(color);
        renderer->SetSortingLayerName(layer);
        renderer->SetSortingOrder(order);
    };
    add("front", {0, 0, 1, 1}, "Normal", 0, {0, 0, 0});    // later layer: in front
    // Drawn behind the blue sprite in spite of its order of 10, since the order counts only within
    // a layer.
    add("back", {1, 0, 0, 1}, "Default", 10, {0.5f, 0, 0});  // higher order, earlier layer
    add("top", {0, 1, 0, 1}, "Normal", 5, {0, 2.5f, 0});     // same layer, higher order
    add("under", {1, 1, 0, 1}, "Normal", -5, {0, 2.5f, 0});
    Engine::Current().Step(1.0f / 60);
    // Both the blue and the red sprite cover this pixel. Each is 40 pixels wide: blue spans
    // columns 44 to 84, and red, shifted by half a unit or 10 pixels, spans 54 to 94.
    const PixelRegion centre = FrameRenderer::Current().ReadScreen(64, 128, 1, 1);
    EXPECT_TRUE(Near(centre.At(0, 0), {0, 0, 255, 255}));
    // Column 89 lies past the blue edge at 84 but still inside the red sprite.
    const PixelRegion right = FrameRenderer::Current().ReadScreen(64 + 25, 128, 1, 1);
    EXPECT_TRUE(Near(right.At(0, 0), {255, 0, 0, 255})) << "the back sprite shows beside the front one";
    // 2.5 units up is 50 pixels above the centre, where green with order 5 must hide yellow with
    // order -5.
    const PixelRegion high = FrameRenderer::Current().ReadScreen(64, 128 + 50, 1, 1);
    EXPECT_TRUE(Near(high.At(0, 0), {0, 255, 0, 255}));
    const PixelRegion corner = FrameRenderer::Current().ReadScreen(2, 2, 1, 1);
    EXPECT_TRUE(Near(corner.At(0, 0), {0, 0, 0, 255})) << "the background";
}

TEST_F(DrawingTest, ARenderTextureFirstUsedInTheFrameLeavesTheScreenBound) {
    Input::Current().SetScreenSize(128, 256);
    ASSERT_TRUE(FrameRenderer::Current().SetScreenDrawing(true));
    auto add = [](const char* name, TexturePtr texture, Color color, int order, Vec3 at) {
        auto object = SceneObject::Create(name);
        object->SetLocalPosition(at);
        object->SetLocalScale(Vec3(100.0f));
        auto* renderer = object->AddComponent<SpriteRenderer>();
        renderer->SetSprite(std::make_shared<Sprite>(Sprite{name, texture, {0, 0, 2, 2}, {0.5f, 0.5f}}));
        renderer->SetColor(color);
        renderer->SetSortingOrder(order);
    };
    // Its GPU objects are made when the scene pass reaches it; the sprite after it still draws
    // on the screen.
    add("canvas", std::make_shared<RenderTexture>(2, 2), {1, 1, 1, 1}, 0, {-2, 0, 0});
    // The higher order makes this sprite draw after the canvas, so it would land in the wrong
    // target if creating the texture left that one bound.
    add("after", std::make_shared<Texture>("white", 2, 2, std::vector<uint8_t>(16, 255)), {0, 0, 1, 1}, 1, {2, 0, 0});
    // One frame only: in a second one the render texture would already exist, and a lost screen
    // binding could go unseen.
    Engine::Current().Step(1.0f / 60);
    // At 20 pixels a unit, the sprites at 2 and -2 units are centred 40 pixels to the right and
    // left of column 64.
    EXPECT_TRUE(Near(FrameRenderer::Current().ReadScreen(64 + 40, 128, 1, 1).At(0, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(FrameRenderer::Current().ReadScreen(64 - 40, 128, 1, 1).At(0, 0), {0, 0, 0, 255}))
        << "a new render texture is transparent black";
}

TEST_F(DrawingTest, AHiddenShaderDrawsNothing) {
    Input::Current().SetScreenSize(64, 64);
    ASSERT_TRUE(FrameRenderer::Current().SetScreenDrawing(true));
    auto object = SceneObject::Create("fx");
    object->SetLocalScale(Vec3(100.0f));
    auto* renderer = object->AddComponent<MeshRenderer>();
    renderer->SetMesh(Mesh::Quad(10, 10));
    Engine::Current().Step(1.0f / 60);
    // The default material draws white here, which proves that the mesh covers the pixel. The
    // black after the change of material therefore comes from the hidden shader and not from a
    // mesh that misses the sample.
    EXPECT_TRUE(Near(FrameRenderer::Current().ReadScreen(32, 32, 1, 1).At(0, 0), {255, 255, 255, 255}));
    renderer->SetMaterial(Material::Create(Shaders::kUiParticlesHidden));
    Engine::Current().Step(1.0f / 60);
    EXPECT_TRUE(Near(FrameRenderer::Current().ReadScreen(32, 32, 1, 1).At(0, 0), {0, 0, 0, 255}));
}

}  // namespace
