// A painted stroke: 1,000 inputs (34 stamps each once the curve has formed) through
// Painting::OnMouseMove into a 720x1280 surface, against a floor that draws the very same quads
// (recorded from the stroke) into the same framebuffer with raw GLES calls: one program bound
// once, then per input one upload of its quads and one draw, as the painting batches them. Both
// wait for the GPU at the end of each stroke.
// Goal: at most 1.5x the floor; the figure that matters on the phone is stamps per second.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/Gpu.h"
#include "platform/render/Material.h"
#include "platform/render/PngFile.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "tweens/Painting.h"

#include "../common/SummaryReporter.h"

namespace {

using namespace Platform;
using Framework::Painting;

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kInputs = 1000;

// A soft round brush of 32x32 pixels, as the demo's.
TexturePtr Brush() {
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 32;
    texture->pixels.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16) / 16;
            uint8_t* p = &texture->pixels[(y * 32 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(std::clamp((1 - d) / 0.35f, 0.0f, 1.0f) * 255));
        }
    return texture;
}

Vec3 StrokePoint(int i) {
    const float u = static_cast<float>(i) / kInputs * 6.2831853f;
    return Vec3(360 + 300 * std::sin(3 * u), 640 + 560 * std::sin(2 * u + 0.5f), 0);
}

// A screen-sized painting on a root canvas, ready after its start step.
struct Board {
    Board() {
        Input::Current().SetScreenSize(kWidth, kHeight);
        auto canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UiRect>();
        canvas->AddComponent<Canvas>();
        auto board = SceneObject::Create("Board");
        board->SetParent(canvas, false);
        board->AddComponent<UiRect>()->SetSizeOffset(Vec2(kWidth, kHeight));
        auto* raw = board->AddComponent<RawImage>();
        painting = board->AddComponent<Painting>();
        painting->mat = Material::Create(Shaders::kBrush);
        painting->brushTypeTexture = Brush();
        painting->raw = Handle<RawImage>(raw);
        Engine::Current().Step(1.0f / 60);
    }
    ~Board() { Engine::Reset(); }

    size_t Stroke() {
        for (int i = 0; i < kInputs; ++i) painting->OnMouseMove(StrokePoint(i));
        painting->OnMouseUp();
        return static_cast<size_t>(kInputs - 3) * 34 + 3;
    }
    void WaitForGpu() const { painting->m_TexRender->ReadBack(0, 0, 1, 1); }

    Painting* painting;
};

void BM_Painting(benchmark::State& state) {
    Board board;
    size_t stamps = 0;
    for (auto _ : state) {
        stamps += board.Stroke();
        board.WaitForGpu();
    }
    state.counters["stamps_per_s"] = benchmark::Counter(static_cast<double>(stamps), benchmark::Counter::kIsRate);
    if (const char* out = std::getenv("QUON_BENCH_PAINTING_PNG"))  // to look at what was measured
        board.painting->SaveToPng(out);
}
BENCHMARK(BM_Painting)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

GLuint Compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_Floor(benchmark::State& state) {
    Board board;
    std::vector<UiVertex> vertices;
    board.painting->SetStampObserver([&](const Painting::Stamp& s) {
        const UiVertex quad[4] = {{{s.left, s.bottom, 0}, {}, {0, 0}},
                                  {{s.right, s.bottom, 0}, {}, {1, 0}},
                                  {{s.right, s.top, 0}, {}, {1, 1}},
                                  {{s.left, s.top, 0}, {}, {0, 1}}};
        vertices.insert(vertices.end(), quad, quad + 4);
    });
    // The stroke once, keeping where each input's stamps begin: the floor draws them as the
    // painting does, one draw per input.
    std::vector<size_t> batches;
    for (int i = 0; i < kInputs; ++i) {
        batches.push_back(vertices.size() / 4);
        board.painting->OnMouseMove(StrokePoint(i));
    }
    batches.push_back(vertices.size() / 4);
    board.painting->OnMouseUp();
    board.painting->SetStampObserver({});
    const size_t quads = vertices.size() / 4;
    std::vector<GLuint> indices;
    for (GLuint q = 0; q < quads; ++q)
        for (GLuint corner : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(q * 4 + corner);

    const Shader& shader = board.painting->mat->GetShader();
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, shader.VertexSource()));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, shader.FragmentSource()));
    glLinkProgram(program);
    GLuint vao, buffers[2];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    const Mat4 ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    const Color color = board.painting->brushColor;
    const GLuint texture = board.painting->brushTypeTexture->GpuTexture();
    const RenderTexture& surface = *board.painting->m_TexRender;

    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, surface.Framebuffer());
        glViewport(0, 0, surface.width, surface.height);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_matrix"), 1, GL_FALSE, &ortho[0][0]);
        glUniform4f(glGetUniformLocation(program, "_Color"), color.r, color.g, color.b, color.a);
        glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        if (state.range(0) == 1) {  // everything in one draw
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(UiVertex)), vertices.data(), GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
        }
        for (size_t b = 0; state.range(0) == 0 && b + 1 < batches.size(); ++b) {
            const size_t first = batches[b], count = batches[b + 1] - first;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * 4 * sizeof(UiVertex)), &vertices[first * 4], GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_INT, nullptr);
        }
        board.WaitForGpu();
    }
    // The engine's drawing binds its own state again on its next call.
    glBindVertexArray(0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    state.counters["stamps_per_s"] =
        benchmark::Counter(static_cast<double>(quads * state.iterations()), benchmark::Counter::kIsRate);
}
// 0: one draw per input, as the painting batches; 1: the whole stroke in one draw.
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The software rasterizer shares the machine: the fastest of the repetitions is the figure.
class FastestReporter : public QuonBench::SummaryReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string& args = run.run_name.args;
            const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
            const double time = run.GetAdjustedRealTime();
            if (!m_Fastest.count(name) || time < m_Fastest[name]) {
                m_Fastest[name] = time;
                m_StampsPerSecond[name] = run.counters.at("stamps_per_s").value;
            }
        }
        SummaryReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_Fastest, m_StampsPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    if (!Platform::Gpu::Ready()) {
        std::printf("bench_painting: no GPU context (%s)\n", Platform::Gpu::FailureReason().c_str());
        return 1;
    }
    FastestReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double painting = reporter.m_Fastest["BM_Painting"];
    const double perInput = reporter.m_Fastest["BM_Floor/0"], oneDraw = reporter.m_Fastest["BM_Floor/1"];
    if (painting > 0 && perInput > 0 && oneDraw > 0)
        std::printf("\npainted stroke of %d inputs (fastest of the repetitions): %.1f ms, %.0f stamps/s\n"
                    "floor, one draw per input: %.1f ms, ratio %.2fx\n"
                    "floor, one draw per stroke: %.1f ms, ratio %.2fx (goal <= 1.5x against the faster floor)\n",
                    kInputs, painting, reporter.m_StampsPerSecond["BM_Painting"], perInput, painting / perInput, oneDraw,
                    painting / oneDraw);
    return 0;
}
