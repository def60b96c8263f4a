/*
 * Pins down how textures are sampled and read, how a sprite's pixel rectangle becomes uvs, and how
 * the quad buffer grows and empties, without stepping a frame. A 2 x 2 texture serves both the
 * sampling and the unreadable cases. Pixel rows are stored top row first while v counts from the
 * bottom, and the sampling and sprite tests both depend on that flip.
 */
#include <gtest/gtest.h>

#include "platform/render/RenderTexture.h"
#include "platform/render/Texture.h"
#include "platform/render/VertexBuffer.h"

using namespace Platform;

namespace {

// 2 x 2: top row red, green; bottom row blue, transparent white.
std::shared_ptr<Texture> Checker() {
    auto t = std::make_shared<Texture>();
    t->name = "checker";
    t->width = 2;
    t->height = 2;
    t->pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    return t;
}

void ExpectNear(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 0.01f);
    EXPECT_NEAR(got.g, want.g, 0.01f);
    EXPECT_NEAR(got.b, want.b, 0.01f);
    EXPECT_NEAR(got.a, want.a, 0.01f);
}

TEST(TextureTest, BilinearSamplesCountTexelCentresFromTheBottomLeft) {
    auto t = Checker();
    struct Case {
        float u, v;
        Color want;
    } cases[] = {
        {0.25f, 0.25f, {0, 0, 1, 1}},            // bottom-left texel: blue
        {0.75f, 0.75f, {0, 1, 0, 1}},            // top-right texel: green
        {0.25f, 0.75f, {1, 0, 0, 1}},            // top-left texel: red
        {0.0f, 0.0f, {0, 0, 1, 1}},              // edges clamp
        {0.5f, 0.5f, {0.5f, 0.5f, 0.5f, 0.75f}},   // the centre: the four texels alike
        {0.5f, 0.25f, {0.5f, 0.5f, 1, 0.5f}},    // between the bottom texels
    };
    // Texel centres lie at 0.25 and 0.75. At u 0.5, v 0.25 blue (0, 0, 1, 1) and transparent white
    // (1, 1, 1, 0) weigh half each, giving (0.5, 0.5, 1, 0.5). Colour is not weighted by alpha:
    // otherwise red and green would be 0 there.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        ExpectNear(t->SampleBilinear(c.u, c.v), c.want);
    }
}

TEST(TextureTest, ReadingAnUnreadableTextureRaisesAnErrorWithAMessage) {
    auto t = Checker();
    t->readable = false;
    // Caught by hand because the message is checked too; FAIL keeps a read that throws nothing
    // from passing.
    try {
        t->ReadPixels();
        FAIL() << "no error";
    } catch (const TexturePixelsNotKept& e) {
        EXPECT_STREQ(e.what(), "Texture 'checker' is not readable: its pixels are not kept in memory");
    }
    EXPECT_THROW(t->SampleBilinear(0.5f, 0.5f), TexturePixelsNotKept);
    RenderTexture target(8, 4);
    EXPECT_FALSE(target.readable) << "a render texture keeps its pixels on the GPU";
    EXPECT_EQ(target.DepthBits(), 24);
    EXPECT_THROW(target.ReadPixels(), TexturePixelsNotKept);
}

TEST(TextureTest, ASpritesUvRectangleCountsFromTheBottom) {
    auto t = std::make_shared<Texture>();
    t->width = 100;
    t->height = 50;
    // The rectangle counts y from the top. x 10 to 30 of 100 gives u 0.1 to 0.3; y 0 to 10 of 50
    // gives v from 1 - 10/50 = 0.8 up to 1.
    Sprite sprite{"s", t, {10, 0, 20, 10}, {0.5f, 0.5f}};  // the top strip, 10 pixels in
    EXPECT_EQ(sprite.OuterUv(), Vec4(0.1f, 0.8f, 0.3f, 1.0f));
}

TEST(VertexBufferTest, QuadsAppendAndClearingKeepsTheStorage) {
    VertexBuffer buffer;
    UiVertex quad[4];
    for (int i = 0; i < 4; ++i) quad[i].position = Vec3(float(i), 0, 0);
    buffer.AddQuad(quad);
    buffer.AddRect({0, 0}, {2, 1}, Rgba8{1, 2, 3, 4}, {0, 0, 1, 1});
    ASSERT_EQ(buffer.QuadCount(), 2u);
    EXPECT_EQ(buffer.Vertices()[3].position, Vec3(3, 0, 0));
    // The second quad takes vertices 4 to 7, so 6 is its third corner, the top right.
    EXPECT_EQ(buffer.Vertices()[6].position, Vec3(2, 1, 0)) << "corners go bottom left, top left, top right, bottom right";
    EXPECT_EQ(buffer.Vertices()[6].uv, Vec2(1, 1));
    EXPECT_EQ(buffer.Vertices()[4].color, (Rgba8{1, 2, 3, 4}));
    // Taken before Clear, so that an equal address after the refill shows the storage was kept.
    // One quad fits where two did.
    const UiVertex* storage = buffer.Vertices().data();
    buffer.Clear();
    EXPECT_TRUE(buffer.Empty());
    buffer.AddQuad(quad);
    EXPECT_EQ(buffer.Vertices().data(), storage);
    EXPECT_EQ(UiVertex::Default().color, (Rgba8{255, 255, 255, 255}));
}

}  // namespace
