/*
 * Lays texts out into quads and checks line counts, positions, colours and missing glyphs with the
 * default font. Lay() runs the fixture's single TextLayout and returns the mesh, while LineCount()
 * is read from that same object afterwards and so describes the latest Lay() call. Glyph shapes
 * come from a real font, which is why positions are compared within a few pixels. The last test
 * steps frames of a UI and checks that neither a GPU context nor a text mesh is made.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/render/Font.h"
#include "platform/render/Gpu.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiRect.h"

using namespace Platform;

namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so Lay() does not go on to use a
    // null font.
    void SetUp() override { ASSERT_NE(Font::Default(), nullptr) << "fonts-wqy-microhei is installed"; }

    // Lays text out in a w x h rectangle with its bottom-left corner at the origin.
    VertexBuffer Lay(std::string_view text, float w, float h, TextAnchor anchor = TextAnchor::UpperLeft,
                     bool wrap = true, bool rich = true) {
        TextLayoutSettings s;
        s.font = Font::Default().get();
        s.fontSize = 20;
        s.alignment = anchor;
        s.horizontalOverflow = wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
        s.richText = rich;
        VertexBuffer out;
        // The rectangle's y axis points up: the first line of an upper-aligned text sits near y =
        // h, a lower-aligned one near 0.
        layout.Layout(text, s, Rect{{0, 0}, {w, h}}, out);
        return out;
    }
    static Rect Bounds(const VertexBuffer& mesh) {
        // Starts from an inside-out box that any vertex shrinks to fit. An empty mesh would leave
        // it inside out with a negative size, so pass only meshes that have glyphs.
        Vec2 lo(1e9f), hi(-1e9f);
        for (const UiVertex& v : mesh.Vertices()) lo = glm::min(lo, Vec2(v.position)), hi = glm::max(hi, Vec2(v.position));
        return {lo, hi - lo};
    }
    TextLayout layout;
};

TEST_F(TextLayoutTest, AlignmentPlacesTheLineInTheRectangle) {
    const Rect left = Bounds(Lay("Hello", 300, 100, TextAnchor::UpperLeft));
    const Rect centre = Bounds(Lay("Hello", 300, 100, TextAnchor::MiddleCenter));
    const Rect right = Bounds(Lay("Hello", 300, 100, TextAnchor::LowerRight));
    EXPECT_NEAR(left.min.x, 0, 3);
    EXPECT_NEAR(left.Max().y, 100, 6) << "the top line's capitals reach the top";
    EXPECT_NEAR(centre.Center().x, 150, 2);
    EXPECT_NEAR(centre.Center().y, 50, 4);
    EXPECT_NEAR(right.Max().x, 300, 3);
    EXPECT_NEAR(right.min.y, 0, 6);
    // Alignment moves the line but must not change its width.
    EXPECT_NEAR(left.size.x, right.size.x, 0.01f);
}

TEST_F(TextLayoutTest, WrappingBreaksBeforeAWordOrBetweenChineseCharacters) {
    Lay("alpha beta gamma", 1000, 200);
    EXPECT_EQ(layout.LineCount(), 1);
    // 70 pixels hold any one of these words at size 20 but no two of them, so each word gets a
    // line.
    Lay("alpha beta gamma", 70, 200);
    EXPECT_EQ(layout.LineCount(), 3);
    Lay("alpha beta gamma", 70, 200, TextAnchor::UpperLeft, false);
    EXPECT_EQ(layout.LineCount(), 1) << "overflow keeps one line";
    // 45 pixels take two characters, 40 pixels wide, but not a third: eight characters make four
    // lines, although there is no space to break at.
    Lay("正在更新游戏资源", 45, 200);  // two characters of 20 pixels a line
    EXPECT_EQ(layout.LineCount(), 4);
    // The empty line between the two breaks counts too: "one", "two", "" and "four".
    Lay("one\ntwo\n\nfour", 1000, 200);
    EXPECT_EQ(layout.LineCount(), 4);
}

TEST_F(TextLayoutTest, LinesBelowTheRectangleAreDroppedWhenTruncating) {
    // 30 pixels of height have room for one line of size 20 but not for two, so only the three
    // quads of "one" are left.
    const VertexBuffer mesh = Lay("one\ntwo\nthree", 1000, 30);
    EXPECT_EQ(layout.LineCount(), 1);
    EXPECT_EQ(mesh.QuadCount(), 3u);
}

TEST_F(TextLayoutTest, RichTextColoursAndBoldsWithoutTakingRoom) {
    const VertexBuffer plain = Lay("AB", 300, 100);
    const VertexBuffer rich = Lay("<color=#ff000080>A</color><b>B</b>", 300, 100);
    ASSERT_EQ(rich.QuadCount(), 2u);
    EXPECT_EQ(rich.Vertices()[0].color, (Rgba8{255, 0, 0, 128}));
    // Each quad has four vertices, so index 4 is the first corner of B. It is white again because
    // the colour ended with its closing tag.
    EXPECT_EQ(rich.Vertices()[4].color, (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(rich.Vertices()[0].position, plain.Vertices()[0].position) << "tags take no room";
    const float plainB = rich.Vertices()[4].position.x, boldWidth = Bounds(rich).size.x;
    EXPECT_NEAR(plainB, plain.Vertices()[4].position.x, 1.0f);
    EXPECT_GT(boldWidth, Bounds(plain).size.x) << "bold glyphs are wider";
    // The tags are drawn as they stand: "<b>B</b>" has eight characters.
    const VertexBuffer shown = Lay("<b>B</b>", 300, 100, TextAnchor::UpperLeft, true, false);
    EXPECT_EQ(shown.QuadCount(), 8u) << "without rich text the tags are text";
    Color c;
    EXPECT_TRUE(TextLayout::ParseColor("red", c));
    // A single hex digit a channel is widened to two, so 0f0 means 00ff00. Five digits fit no
    // accepted form and are refused.
    EXPECT_TRUE(TextLayout::ParseColor("#0f0", c));
    EXPECT_EQ(c, (Color{0, 1, 0, 1}));
    EXPECT_FALSE(TextLayout::ParseColor("#12345", c));
}

TEST_F(TextLayoutTest, AMissingGlyphIsDrawnAsABoxWithOneWarning) {
    LogCapture log;
    // EE 80 80 is the UTF-8 form of U+E000, a private-use character. Both copies get a quad, A
    // makes the third, and the log still holds one message.
    const VertexBuffer mesh = Lay("A\xEE\x80\x80\xEE\x80\x80", 300, 100);  // U+E000 twice
    EXPECT_EQ(mesh.QuadCount(), 3u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Font 'wqy-microhei.ttc' has no glyph for U+E000: drawn as a box"});
    EXPECT_TRUE(Font::Default()->GetGlyph(0xE000, 20, false).missing);
}

TEST(FontTest, BytesThatAreNoFontGiveAReason) {
    std::string error;
    EXPECT_EQ(Font::FromBytes("bad.ttf", {1, 2, 3, 4}, error), nullptr);
    // rfind with position 0 tests for a prefix; the words after the bracket are left open.
    EXPECT_EQ(error.rfind("not a font FreeType can read (", 0), 0u) << error;
}

}  // namespace

namespace {

// Nothing in this program draws before this test: frames of a UI that nobody shows never make
// a GPU context, and texts are not even laid out.
TEST(DrawNothingTest, FramesOfAUiThatNobodyShowsMakeNoGpuContext) {
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<Canvas>();
    auto label = SceneObject::Create("Label");
    label->SetParent(canvas, false);
    label->AddComponent<UiRect>();
    auto* text = label->AddComponent<Text>();
    text->SetText("nobody reads this");
    label->AddComponent<Image>();
    Engine::Current().StepFrames(3, 1.0f / 60);
    EXPECT_FALSE(Gpu::Attempted());
    EXPECT_TRUE(text->Mesh().Empty());
    EXPECT_TRUE(text->IsVerticesDirty()) << "laid out once something draws";
}

}  // namespace
