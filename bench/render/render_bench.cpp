// A 720 x 1280 UI frame on the GPU (Mesa's software rasterizer headless): 500 images of 40 x 40
// sharing one texture and 50 short texts, drawn by the canvas pass, against a floor drawing the
// same quads (the images' and the glyphs') with one texture in a single draw call of raw GLES.
// Both clear the screen first and wait for the GPU to finish. Goal: at most 1.5x the floor, and
// no heap allocation per frame in steady state. Reported in milliseconds per frame.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kImages = 500, kTexts = 50;
constexpr float kDelta = 1.0f / 60.0f;

struct Ui {
    std::vector<Graphic*> graphics;
    std::shared_ptr<Texture> texture;
};

template <class T>
T* Add(const Handle<SceneObject>& canvas, Vec2 centre, Vec2 size) {
    auto object = SceneObject::Create("G");
    object->SetParent(canvas, false);
    object->AddComponent<UiRect>()->SetSizeOffset(size);
    object->SetPosition(Vec3(centre, 0.0f));
    return object->AddComponent<T>();
}

// 25 columns of 20 rows of images on a 28-pixel grid, then a column of texts over them.
const Ui& Scene() {
    static const Ui ui = [] {
        Ui made;
        Input::Current().SetScreenSize(kWidth, kHeight);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(i % 255), pixels[i + 1] = 128, pixels[i + 2] = uint8_t(255 - i % 255), pixels[i + 3] = 220;
        }
        made.texture = std::make_shared<Texture>("tile", 64, 64, std::move(pixels));
        auto sprite = std::make_shared<Sprite>(Sprite{"tile", made.texture, {0, 0, 64, 64}});
        auto canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UiRect>();
        canvas->AddComponent<Canvas>();
        for (int i = 0; i < kImages; ++i) {
            const Vec2 centre(20.0f + float(i % 25) * 28.0f, 40.0f + float(i / 25) * 60.0f);
            auto* image = Add<Image>(canvas, centre, Vec2(40, 40));
            image->SetSprite(sprite);
            made.graphics.push_back(image);
        }
        for (int i = 0; i < kTexts; ++i) {
            auto* text = Add<Text>(canvas, Vec2(360, 30.0f + float(i) * 25.0f), Vec2(300, 24));
            text->SetText("Score " + std::to_string(1000 + i * 37));
            text->SetFontSize(20);
            text->SetAlignment(TextAnchor::MiddleCenter);
            made.graphics.push_back(text);
        }
        FrameRenderer::Current().SetScreenDrawing(true);
        Engine::Current().StepFrames(3, kDelta);  // meshes filled, textures and glyphs on the GPU
        return made;
    }();
    return ui;
}

// The floor: every quad the canvas draws, already in screen space, in one draw call.
void BM_FloorOneDrawCall(benchmark::State& state) {
    const Ui& ui = Scene();
    std::vector<UiVertex> quads;
    for (Graphic* g : ui.graphics) {
        const Mat4 world = g->Object().LocalToWorld();
        for (UiVertex v : g->Mesh().Vertices()) {
            v.position = Vec3(world * Vec4(v.position, 1.0f));
            quads.push_back(v);
        }
    }
    const Shader& shader = *Shader::Find(Shaders::kUiDefault);
    const Mat4 projection = glm::ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -1000.0f, 1000.0f);
    const unsigned texture = ui.texture->GpuTexture();
    const unsigned screen = Gpu::ScreenFramebuffer(kWidth, kHeight);
    for (auto _ : state) {
        Gpu::BindTarget(screen, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Gpu::UseShader(shader, projection, texture, Color{});
        Gpu::DrawQuads(quads.data(), quads.size() / 4);
        glFinish();
    }
    state.counters["quads"] = double(quads.size() / 4);
}
BENCHMARK(BM_FloorOneDrawCall)->Unit(benchmark::kMillisecond);

// The frame renderer's draw: the scene pass (empty) and the canvas pass over the hierarchy.
void BM_CanvasFrame(benchmark::State& state) {
    Scene();
    FrameRenderer& frame = FrameRenderer::Current();
    frame.DrawFrame();
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        frame.DrawFrame();
        glFinish();
    }
    allocations.Report(state);
    state.counters["draw_calls"] = CanvasRenderer::Current().LastDrawCalls();
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond);

// A whole engine frame with the screen drawn (every phase, the UI rebuild's walk included).
void BM_WholeFrame(benchmark::State& state) {
    Scene();
    Engine& engine = Engine::Current();
    engine.StepFrames(3, kDelta);
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) {
        engine.Step(kDelta);
        glFinish();
    }
    allocations.Report(state);
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!Gpu::Ready()) {
        std::fprintf(stderr, "bench_render: nothing can draw: %s\n", Gpu::FailureReason().c_str());
        return 1;
    }
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double floor = reporter.m_Time["BM_FloorOneDrawCall"];
    const double canvas = reporter.m_Time["BM_CanvasFrame"];
    if (floor > 0 && canvas > 0) {
        std::printf("\nUI frame of %d images and %d texts at %dx%d (%.0f quads): %.2f ms, floor (one draw call) %.2f ms, "
                    "ratio %.2fx (goal <= 1.5x), %.0f draw calls, heap allocations %.2f (goal 0)\n",
                    kImages, kTexts, kWidth, kHeight, reporter.m_Counters["BM_FloorOneDrawCall/quads"], canvas, floor,
                    canvas / floor, reporter.m_Counters["BM_CanvasFrame/draw_calls"],
                    reporter.m_Counters["BM_CanvasFrame/allocs_per_frame"]);
        std::printf("whole engine frame with the screen drawn: %.2f ms, heap allocations %.2f (goal 0)\n",
                    reporter.m_Time["BM_WholeFrame"], reporter.m_Counters["BM_WholeFrame/allocs_per_frame"]);
    }
    return 0;
}
