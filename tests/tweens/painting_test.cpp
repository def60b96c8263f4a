// The painting canvas, read back from its surface: stamps land where the mapping puts them, a
// curve stamps 34 times, the brush shrinks with speed, clearing leaves opaque white.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/loop/Random.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Immediate.h"
#include "platform/render/PngFile.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "tweens/Painting.h"

using namespace Platform;
using Framework::Painting;

namespace {

// Filled by position in the cases below; the default lets a layout without a scaler leave out its
// last value.
struct Layout {
    int screenWidth, screenHeight;
    Vec2 rawSize;
    Vec2 rawPosition;              // anchored, in the canvas's centre
    float canvasScale = 1.0f;      // from a scaler with a reference of screen / scale
};

// The bounding box of the pixels that are not white, in surface pixels (y up).
struct Box {
    // Starts inverted, so the first painted pixel sets all four edges. Pixel coordinates start at
    // 0, so maxX is still -1 only if none was found.
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
};

Box PaintedBox(const PixelRegion& pixels) {
    Box box;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.At(x, y) != Rgba8{255, 255, 255, 255}) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

TexturePtr SolidBrush(int size) {
    auto texture = std::make_shared<Texture>();
    texture->name = "brush";
    texture->width = texture->height = size;
    // All four channels are 255, an opaque white square. With no transparent rim, the painted box
    // is the whole stamp, and the red read back later can't come from the brush texture.
    texture->pixels.assign(static_cast<size_t>(size) * size * 4, 255);
    return texture;
}

class PaintingTest : public ::testing::Test {
protected:
    // Puts a Painting and a RawImage on a board under a canvas and runs one step. The scene
    // content must be set before that step, because Painting checks it and makes its surface
    // there. With complete false the fields stay unset, to test the error path.
    Painting* Build(const Layout& layout, bool complete = true) {
        Input::Current().SetScreenSize(layout.screenWidth, layout.screenHeight);
        auto canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UiRect>();
        if (layout.canvasScale != 1.0f) {
            auto* scaler = canvas->AddComponent<CanvasScaler>();
            // A 512 pixel screen with canvasScale 2 gets a reference of 256, so one canvas unit
            // covers two screen pixels.
            scaler->referenceResolution = Vec2(layout.screenWidth, layout.screenHeight) / layout.canvasScale;
        }
        canvas->AddComponent<Canvas>();
        auto board = SceneObject::Create("Board");
        board->SetParent(canvas, false);
        auto* rect = board->AddComponent<UiRect>();
        rect->SetSizeOffset(layout.rawSize);
        rect->SetAnchorOffset(layout.rawPosition);
        auto* raw = board->AddComponent<RawImage>();
        painting = board->AddComponent<Painting>();
        if (complete) {
            painting->mat = Material::Create(Shaders::kBrush);
            painting->brushTypeTexture = SolidBrush(16);
            painting->raw = Handle<RawImage>(raw);
        }
        // Collects the stamps of the current board; a test that builds again or starts a new count
        // must clear the vector itself.
        painting->SetStampObserver([this](const Painting::Stamp& s) { stamps.push_back(s); });
        Engine::Current().Step(1.0f / 60);  // the start step
        return painting;
    }
    // Needs a surface, so it can't be used after Build with complete false.
    PixelRegion Surface() const {
        return painting->m_TexRender->ReadBack(0, 0, painting->m_TexRender->width, painting->m_TexRender->height);
    }
    static bool AllWhite(const PixelRegion& pixels) {
        for (const Rgba8& c : pixels.pixels)
            if (c != Rgba8{255, 255, 255, 255}) return false;
        // An empty read-back holds no wrong pixel, yet it must not pass as white.
        return !pixels.Empty();
    }

    Painting* painting = nullptr;
    std::vector<Painting::Stamp> stamps;
    LogCapture log;
};

// Screen, canvas and surface coincide here, so an input at pixel 40 lands at surface pixel 40.
// Stamp coordinates are fractions of the surface, which is why the tests multiply them by 256.
const Layout kScreenSized{256, 256, Vec2(256, 256), Vec2(0, 0)};

TEST_F(PaintingTest, TheSurfaceIsTheRawImagesSizeAndOpaqueWhiteAfterStartAndAfterClear) {
    // The fractions show that the size is cut and not rounded: 120.7 gives 120, where rounding
    // would give 121.
    Build({300, 200, Vec2(120.7f, 64.2f), Vec2(10, 10)});
    ASSERT_TRUE(painting->m_TexRender);
    EXPECT_EQ(painting->m_TexRender->width, 120);
    EXPECT_EQ(painting->m_TexRender->height, 64);
    EXPECT_TRUE(AllWhite(Surface()));
    // With its own material on the raw image, the surface must appear as that material's main
    // texture too. Writing it to the default material would show it on other graphics that use the
    // default.
    auto material = Material::Create(Shaders::kUiDefault);
    painting->raw->SetMaterial(material);
    Engine::Current().Step(1.0f / 60);
    EXPECT_EQ(painting->raw->GetTexture(), painting->m_TexRender);  // the raw image shows it
    EXPECT_EQ(material->MainTexture(), painting->m_TexRender);
    EXPECT_EQ(Graphic::DefaultMaterial()->MainTexture(), nullptr);  // the shared default is left alone

    // The board's centre is at (160, 110) on the screen and it spans about 100 to 220 across and
    // 78 to 142 up, so all five inputs fall on it.
    for (float x : {150.0f, 160.0f, 170.0f, 180.0f, 190.0f}) painting->OnMouseMove(Vec3(x, 100, 0));
    EXPECT_FALSE(AllWhite(Surface()));
    painting->OnClickClear();
    EXPECT_TRUE(AllWhite(Surface()));
}

// Where one stamp lands: the canvas point maps onto the surface, the size is measured against
// the screen (a raw image half the screen's size shows a brush of half the size).
struct StampCase {
    const char* name;
    Layout layout;
    Vec2 input;       // screen pixels
    Vec2 centre;      // expected, surface pixels
    float halfSize;   // expected, surface pixels
};

TEST_F(PaintingTest, AStampLandsWhereTheMappingPutsIt) {
    // The off-centre case: input (178, 198) is (-78, -58) from the screen's centre, (-28, -78)
    // from the board's centre, and adding half the board, 128, gives (100, 50). In the scaled case
    // (200, 160) is first halved to (100, 80). A resting brush has scale 0.8, so 16 pixels give a
    // half size of 6.4, and 3.2 where the board is half the screen.
    const StampCase cases[] = {
        {"screen sized", kScreenSized, Vec2(100, 80), Vec2(100, 80), 6.4f},
        {"half the screen, off centre", {512, 512, Vec2(256, 256), Vec2(-50, 20)}, Vec2(178, 198), Vec2(100, 50), 3.2f},
        {"canvas scaled by 2", {512, 512, Vec2(256, 256), Vec2(0, 0), 2.0f}, Vec2(200, 160), Vec2(100, 80), 3.2f},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.layout);
        painting->OnMouseMove(Vec3(c.input, 0));
        const Box box = PaintedBox(Surface());
        ASSERT_FALSE(box.Empty());
        // Pixels whose centres lie inside the quad, give or take one at each edge.
        EXPECT_NEAR(box.minX, std::ceil(c.centre.x - c.halfSize - 0.5f), 1);
        // For centre 100 and half size 6.4 the quad spans 93.6 to 106.4, and the pixels with
        // centres inside run from 94 to 105.
        EXPECT_NEAR(box.maxX, std::floor(c.centre.x + c.halfSize - 0.5f), 1);
        EXPECT_NEAR(box.minY, std::ceil(c.centre.y - c.halfSize - 0.5f), 1);
        EXPECT_NEAR(box.maxY, std::floor(c.centre.y + c.halfSize - 0.5f), 1);
        const Rgba8 middle = Surface().At(static_cast<int>(c.centre.x), static_cast<int>(c.centre.y));
        EXPECT_NEAR(middle.r, 255, 2);
        EXPECT_NEAR(middle.g, 0, 2);
        EXPECT_NEAR(middle.b, 0, 2);
        // The next case builds a new canvas, so the scene of this one and its stamps have to go
        // first.
        Engine::Reset();
        stamps.clear();
    }
}

TEST_F(PaintingTest, ThreeSingleStampsThenThirtyFourAlongACurvePerInput) {
    Build(kScreenSized);
    std::vector<size_t> counts;
    // The first three inputs stamp once each. From the fourth on, each adds a curve of 34 stamps:
    // 3, 37, 71, 105.
    for (float x : {20.0f, 40.0f, 60.0f, 80.0f, 100.0f, 120.0f}) {
        painting->OnMouseMove(Vec3(x, 50 + x / 2, 0));
        counts.push_back(stamps.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 3, 37, 71, 105}));
    EXPECT_EQ(painting->m_B, 3);
    EXPECT_EQ(painting->m_S, 3);
    // The single stamps sit on the inputs themselves.
    EXPECT_NEAR(stamps[1].x * 256, 40.0f, 1e-3f);

    painting->OnMouseUp();
    stamps.clear();
    // After OnMouseUp the new input stamps once instead of drawing a curve from the old stroke,
    // and with no travel it gets the full scale, 1.6 times originScale.
    painting->OnMouseMove(Vec3(200, 200, 0));  // a fresh stroke: travel 0
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_FLOAT_EQ(stamps[0].scale, painting->originScale * 1.6f);
}

TEST_F(PaintingTest, TheBrushShrinksWithTheTravelSinceThePreviousInput) {
    Build(kScreenSized);
    struct Case {
        float distance, scale;
    };
    // The scale falls by 0.005 for each unit of travel: 0.8 at 0, 0.75 at 10, 0.5 at 60. At 91
    // that would be 0.345, below the floor of 0.35, so the longer distances all give 0.35.
    for (Case c : {Case{0, 0.8f}, {10, 0.75f}, {60, 0.5f}, {91, 0.35f}, {100, 0.35f}, {200, 0.35f}}) {
        SCOPED_TRACE(c.distance);
        // Ends the stroke of the case before, so that travel is measured from (20, 30) and the two
        // inputs stay single stamps.
        painting->OnMouseUp();
        stamps.clear();
        painting->OnMouseMove(Vec3(20, 30, 0));
        // The factors 0.6 and 0.8 form a unit vector, so the travel is exactly c.distance: 60
        // moves the input by (36, 48).
        painting->OnMouseMove(Vec3(20 + c.distance * 0.6f, 30 + c.distance * 0.8f, 0));
        ASSERT_EQ(stamps.size(), 2u);
        EXPECT_NEAR(stamps[1].scale, c.scale, 1e-5f);
        EXPECT_NEAR(painting->m_BrushScale, c.scale, 1e-5f);
    }
    painting->originScale = 1.0f;  // the floor follows the base scale: 200 units give 0.7 of it
    painting->OnMouseUp();
    painting->OnMouseMove(Vec3(20, 30, 0));
    painting->OnMouseMove(Vec3(220, 30, 0));
    EXPECT_FLOAT_EQ(stamps.back().scale, 0.7f);
}

TEST_F(PaintingTest, AStrokeIsReproducibleFromTheEngineSeedAndJitteredWithinItsOffset) {
    // Draws the same stroke from a fresh engine. The reset restores the random seed, so the second
    // run must repeat the jitter of the first; the stamps are copied out before the vector is
    // cleared.
    auto stroke = [this] {
        Build(kScreenSized);
        for (float x : {20.0f, 60.0f, 100.0f, 140.0f}) painting->OnMouseMove(Vec3(x, 100, 0));
        std::vector<Painting::Stamp> out = stamps;
        Engine::Reset();
        stamps.clear();
        return out;
    };
    const auto first = stroke();
    const auto second = stroke();
    ASSERT_EQ(first.size(), 37u);
    bool jittered = false;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].left, second[i].left);
        EXPECT_EQ(first[i].bottom, second[i].bottom);
        // A horizontal stroke at y 100: the curve stays on it, so y moves by the jitter alone.
        const float y = first[i].y * 256;
        // The first three are single stamps without jitter; the curve's 34 follow them.
        if (i >= 3) {
            EXPECT_LE(std::abs(y - 100), 5.5f) << i;
            jittered |= std::abs(y - 100) >= 1.0f;
        }
    }
    // Guards the bound above, which a stroke without jitter would also meet.
    EXPECT_TRUE(jittered);
}

TEST_F(PaintingTest, StampCoordinatesAreClampedAndNaNIsZero) {
    Build(kScreenSized);
    struct Case {
        float input, centre;  // surface pixels: the mapping is one to one here
    };
    // As a float INT32_MAX rounds up to 2147483648, so the comparison is made in float. The y of
    // 10 must come through unchanged, as each axis is limited by itself.
    for (Case c : {Case{NAN, 0.0f}, {1e30f, static_cast<float>(INT32_MAX)}, {-1e30f, static_cast<float>(INT32_MIN)}}) {
        SCOPED_TRACE(c.input);
        painting->OnMouseUp();
        stamps.clear();
        painting->OnMouseMove(Vec3(c.input, 10, 0));
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_FLOAT_EQ(stamps[0].x * 256, c.centre);
        EXPECT_FLOAT_EQ(stamps[0].y * 256, 10.0f);
    }
}

TEST_F(PaintingTest, WithoutItsSceneContentItLogsAndDrawsNothing) {
    Build(kScreenSized, false);
    // One line names all the missing fields and the object, and it's logged in the step that Build
    // runs.
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Painting Error : mat, brushTypeTexture, raw not set on 'Board'"});
    EXPECT_FALSE(painting->m_TexRender);
    // Leaves just the messages of the two calls below to compare.
    log.Clear();
    painting->OnMouseMove(Vec3(10, 10, 0));
    painting->OnClickClear();
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{"Painting Error : OnMouseMove without a surface on 'Board'",
                                        "Painting Error : OnClickClear without a surface on 'Board'"}));
    EXPECT_TRUE(stamps.empty());
    EXPECT_EQ(painting->m_B, 0);
}

TEST_F(PaintingTest, DrawingPutsBackTheRenderTargetItFound) {
    Build(kScreenSized);
    auto other = std::make_shared<RenderTexture>(8, 8);
    // Stamping and clearing both have to bind the painting's own surface. If they left it bound,
    // whatever is drawn next would land on the page.
    Immediate::SetRenderTarget(other.get());
    painting->OnMouseMove(Vec3(50, 50, 0));
    EXPECT_EQ(Immediate::RenderTarget(), other.get());
    painting->OnClickClear();
    EXPECT_EQ(Immediate::RenderTarget(), other.get());
    // The target was handed over as a raw pointer, so it's unbound before other is destroyed at
    // the end of the test.
    Immediate::SetRenderTarget(nullptr);
}

TEST_F(PaintingTest, TheRawImageShowsTheSurfaceOnTheScreen) {
    Build({256, 256, Vec2(128, 128), Vec2(0, 0)});  // a board in the middle of the screen
    ASSERT_TRUE(FrameRenderer::Current().SetScreenDrawing(true));
    painting->OnMouseMove(Vec3(100, 140, 0));
    // The stamp is on the surface already; this step draws the frame that ReadScreen reads.
    Engine::Current().Step(1.0f / 60);
    // The board spans 64..192 on the screen: the stamp at canvas (100, 140) shows there in red,
    // the rest of the board white.
    const Rgba8 stamp = FrameRenderer::Current().ReadScreen(100, 140, 1, 1).At(0, 0);
    const Rgba8 board = FrameRenderer::Current().ReadScreen(180, 70, 1, 1).At(0, 0);
    EXPECT_GT(stamp.r, 200);
    EXPECT_LT(stamp.g, 60);
    EXPECT_EQ(board, (Rgba8{255, 255, 255, 255}));
}

TEST_F(PaintingTest, AClonedPageShowsItsOwnSurfaceOnItsOwnRawImage) {
    Build(kScreenSized);
    auto copy = SceneObject::Clone(painting->ObjectHandle(), painting->Object().Parent());
    // The clone needs a start step of its own to make its surface.
    Engine::Current().Step(1.0f / 60);
    auto* cloned = copy->FindComponent<Painting>();
    // The raw handle must have been redirected to the clone's own image; if it still pointed at
    // the original, the clone would replace what the original page shows.
    EXPECT_EQ(cloned->raw.Get(), copy->FindComponent<RawImage>());
    ASSERT_TRUE(cloned->m_TexRender);
    EXPECT_NE(cloned->m_TexRender, painting->m_TexRender);
    EXPECT_EQ(copy->FindComponent<RawImage>()->GetTexture(), cloned->m_TexRender);
    EXPECT_EQ(painting->raw->GetTexture(), painting->m_TexRender);
}

TEST_F(PaintingTest, TheSurfaceSavesAsAPngOfItsSize) {
    Build({300, 200, Vec2(40, 30), Vec2(0, 0)});
    painting->OnMouseMove(Vec3(150, 100, 0));
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("quon_painting_" + std::to_string(::getpid()));
    const auto path = folder / "made" / "surface.png";  // the folder is made on the way
    ASSERT_TRUE(painting->SaveToPng(path.string()));
    const PixelRegion saved = ReadPng(path.string());
    ASSERT_EQ(saved.width, 40);
    ASSERT_EQ(saved.height, 30);
    EXPECT_EQ(saved.pixels, Surface().pixels);
    // surface.png is a file by now, so no folder can be made beneath it; the save must return
    // false and log one error instead of throwing.
    EXPECT_FALSE(painting->SaveToPng((path / "under-a-file.png").string()));
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);
    std::filesystem::remove_all(folder);
}

}  // namespace
