// The drawing code without a GPU: the null backend, chosen before anything draws, takes every
// call and draws nothing; only Ready() and the screenshot path tell. A program of its own, as
// the backend is chosen once a process.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/render/Font.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/render/Immediate.h"
#include "platform/render/Material.h"
#include "platform/render/RenderTexture.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "platform/window/ErrorScreen.h"

using namespace Platform;

namespace {

// This text has to come back unchanged in three places: after "Drawing is off: " in the warning,
// from FailureReason, and after "nothing draws: " in the screenshot error.
constexpr const char* kReason = "the test draws nothing";

// Chooses the null backend before the first test, keeping what it logged.
class NullGpu : public ::testing::Environment {
public:
    // Static, so that the tests can read the outcome through the class name without the instance
    // that was handed to gtest.
    static inline bool chosen = false;
    static inline std::vector<LogEntry> logged;
    void SetUp() override {
        // The sink is attached only around the choice itself. Lines logged later by the tests
        // would otherwise land in the list too, and the check for exactly one entry would depend
        // on test order.
        const LogSinkId sink = Log::AddSink([](const LogEntry& entry) { logged.push_back(entry); });
        chosen = Gpu::StartWithoutDrawing(kReason);
        Log::RemoveSink(sink);
    }
};
// Registration happens while globals are initialised, ahead of RUN_ALL_TESTS, and SetUp then runs
// before the first test. Gtest takes ownership of the object and deletes it, so nothing here may.
[[maybe_unused]] const auto* const kNullGpu = ::testing::AddGlobalTestEnvironment(new NullGpu);

// 2 x 2 pixels of four bytes each make the 16 bytes, all at full value.
TexturePtr WhitePixels() { return std::make_shared<Texture>("white", 2, 2, std::vector<uint8_t>(16, 255)); }

TEST(NullGpuTest, IsChosenOnceAndSaysSoInOneWarningLine) {
    ASSERT_TRUE(NullGpu::chosen);
    ASSERT_EQ(NullGpu::logged.size(), 1u);
    EXPECT_EQ(NullGpu::logged[0].level, LogLevel::Warning);
    EXPECT_EQ(NullGpu::logged[0].message, "Drawing is off: the test draws nothing");
    EXPECT_TRUE(Gpu::Attempted());
    EXPECT_FALSE(Gpu::Ready());
    EXPECT_EQ(Gpu::FailureReason(), kReason);
    // A later call returns false and its reason is dropped: FailureReason must still give the
    // first one below.
    EXPECT_FALSE(Gpu::StartWithoutDrawing("again")) << "the choice is made once";
    EXPECT_FALSE(Gpu::AdoptCurrentContext());
    EXPECT_EQ(Gpu::FailureReason(), kReason);
}

TEST(NullGpuTest, TexturesFontsAndRenderTexturesKeepTheirCpuSideAndHaveNoGpuNames) {
    const TexturePtr texture = WhitePixels();
    EXPECT_EQ(texture->GpuTexture(), 0u);
    // Sampling reads the pixels held in memory, so it gives real colours although the texture has
    // no GPU name.
    EXPECT_EQ(texture->SampleBilinear(0.5f, 0.5f), (Color{1, 1, 1, 1}));

    RenderTexture target(8, 4);
    EXPECT_EQ(target.Framebuffer(), 0u);
    EXPECT_EQ(target.GpuTexture(), 0u);
    EXPECT_TRUE(target.ReadBack(0, 0, 8, 4).Empty());

    const FontPtr font = Font::Default();
    ASSERT_TRUE(font);
    // The glyph has to be requested before the atlas is scanned, because this request is what puts
    // its coverage there.
    const Glyph& glyph = font->GetGlyph(U'W', 24, false);
    ASSERT_GT(glyph.width, 0) << "rasterised into the atlas on the CPU";
    int covered = 0;
    // Only the corner from (0, 0) to (63, 63) is searched, so the test counts on the first glyph
    // being packed there.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) covered += font->Atlas()->CoverageAt(x, y) > 0;
    EXPECT_GT(covered, 0);
    EXPECT_EQ(font->Atlas()->GpuTexture(), 0u);
    // A repeated request must give 0 too, so the first one may not leave a made-up name behind.
    EXPECT_EQ(font->Atlas()->GpuTexture(), 0u) << "asked again";
}

TEST(NullGpuTest, ImmediateQuadsKeepTheirStateOnEveryTarget) {
    RenderTexture target(16, 16);
    MaterialPtr brush = Material::Create(Shaders::kBrush);
    // The cast gives both list entries one type, without which the loop's list could not be
    // deduced. The second round draws with no render texture set.
    for (RenderTexture* into : {&target, static_cast<RenderTexture*>(nullptr)}) {
        Immediate::SetRenderTarget(into);
        Immediate::Clear(true, true, Color{1, 0, 0, 1});
        // The push takes the depth to 1 and LoadOrtho then replaces the current matrix. After the
        // pop the identity must be back, or the second round would start from the first one's
        // projection.
        Immediate::PushMatrix();
        Immediate::LoadOrtho();
        ASSERT_TRUE(brush->SetPass(0));
        Immediate::BeginQuads();
        Immediate::TexCoord(0, 0), Immediate::Vertex(0, 0, 0);
        Immediate::TexCoord(1, 0), Immediate::Vertex(1, 0, 0);
        Immediate::TexCoord(1, 1), Immediate::Vertex(1, 1, 0);
        Immediate::TexCoord(0, 1), Immediate::Vertex(0, 1, 0);
        Immediate::End();
        EXPECT_EQ(Immediate::MatrixDepth(), 1);
        Immediate::PopMatrix();
        EXPECT_EQ(Immediate::CurrentMatrix(), Mat4(1.0f));
        EXPECT_EQ(Immediate::RenderTarget(), into);
    }
    EXPECT_TRUE(target.ReadBack(0, 0, 16, 16).Empty());
}

TEST(NullGpuTest, TheFrameRunsEveryPassAndAScreenshotReportsWhyItCannot) {
    // The overlay pass below is told this size, 64 by 96, since there is no window to take one
    // from.
    Input::Current().SetScreenSize(64, 96);
    FrameRenderer& frame = FrameRenderer::Current();
    EXPECT_FALSE(frame.SetScreenDrawing(true));
    EXPECT_FALSE(frame.ScreenDrawing());

    auto sprite = SceneObject::Create("sprite");
    sprite->SetLocalScale(Vec3(100.0f));
    // At 100 pixels a unit the 2 pixel sprite is 0.02 units wide, and the scale of 100 makes that
    // 2 units. Its texture is a render texture, so the sprite path also meets a target that has no
    // GPU name.
    sprite->AddComponent<SpriteRenderer>()->SetSprite(
        std::make_shared<Sprite>(Sprite{"s", std::make_shared<RenderTexture>(2, 2), {0, 0, 2, 2}, {0.5f, 0.5f}}));
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<Canvas>();
    auto image = SceneObject::Create("Image");
    image->SetParent(canvas, false);
    image->AddComponent<UiRect>()->SetSizeOffset(Vec2(20, 20));
    image->AddComponent<Image>();
    int passes = 0;
    // The lambda holds a reference to the local counter, while the renderer it is added to
    // outlives this test. It must be removed before the counter goes out of scope.
    const OverlayPassId pass = frame.AddOverlayPass([&](const ScreenTarget& target) {
        ++passes;
        EXPECT_EQ(target.width, 64);
        EXPECT_EQ(target.height, 96);
    });
    Engine::Current().StepFrames(2, 1.0f / 60);
    EXPECT_EQ(passes, 0) << "screen drawing stays off";
    // Called directly, DrawFrame walks its passes even with screen drawing off, and returns false
    // to say that nothing reached a screen. The two stepped frames above did not get that far.
    EXPECT_FALSE(frame.DrawFrame());
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(CanvasRenderer::Current().LastDrawCalls(), 1) << "the canvas pass walked its image";
    frame.RemoveOverlayPass(pass);

    // Constructed before the error is logged, since it has to be there to pick the line up.
    ErrorScreen errors;
    Log::Error("boom\nstack traceback:\n\t[C]: in ?");
    ASSERT_TRUE(errors.Shown());
    errors.Draw(64, 96);

    EXPECT_TRUE(frame.ReadScreen(0, 0, 4, 4).Empty());
    const std::string path = (std::filesystem::temp_directory_path() / "quon-null-gpu-shot.png").string();
    // Clears what an earlier run may have left, so the last check speaks only of this call.
    std::filesystem::remove(path);
    std::string error;
    EXPECT_FALSE(frame.WriteScreenPng(path, error));
    EXPECT_EQ(error, "nothing draws: the test draws nothing");
    EXPECT_FALSE(std::filesystem::exists(path)) << "no empty picture is written";
}

}  // namespace
