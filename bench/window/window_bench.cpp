// A 720 x 1280 UI frame (500 images of 40 x 40 sharing one texture, 50 short texts: the render
// bench's frame) shown in the desktop player's window against the same frame drawn headless (into
// the screen framebuffer only). The window's own cost is the copy to the screen: goal at most
// 1.3x. Also reported: the window's frame rate on the software rasterizer. Both wait for the GPU.
// Needs a display: without DISPLAY it starts Xvfb on a free display for its run (and says so);
// without Xvfb either it prints why and measures nothing.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/render/FrameRenderer.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "platform/window/Window.h"

#include "../common/SummaryReporter.h"

extern char** environ;

namespace {

using namespace Platform;

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDelta = 1.0f / 60.0f;
std::unique_ptr<Window> g_Window;

template <class T>
T* Add(const Handle<SceneObject>& canvas, Vec2 centre, Vec2 size) {
    auto object = SceneObject::Create("G");
    object->SetParent(canvas, false);
    object->AddComponent<UiRect>()->SetSizeDelta(size);
    object->SetPosition(Vec3(centre, 0.0f));
    return object->AddComponent<T>();
}

void MakeScene() {
    static std::shared_ptr<Texture> texture;  // lives as long as the scene
    Input::Current().SetScreenSize(kWidth, kHeight);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = uint8_t(i % 255), pixels[i + 1] = 128, pixels[i + 2] = uint8_t(255 - i % 255), pixels[i + 3] = 220;
    texture = std::make_shared<Texture>("tile", 64, 64, std::move(pixels));
    auto sprite = std::make_shared<Sprite>(Sprite{"tile", texture, {0, 0, 64, 64}});
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < 500; ++i)
        Add<Image>(canvas, Vec2(20.0f + float(i % 25) * 28.0f, 40.0f + float(i / 25) * 60.0f), Vec2(40, 40))
            ->SetSprite(sprite);
    for (int i = 0; i < 50; ++i) {
        auto* text = Add<Text>(canvas, Vec2(360, 30.0f + float(i) * 25.0f), Vec2(300, 24));
        text->SetText("Score " + std::to_string(1000 + i * 37));
        text->SetFontSize(20);
        text->SetAlignment(TextAnchor::MiddleCenter);
    }
    FrameRenderer::Current().SetScreenDrawing(true);
    Engine::Current().StepFrames(3, kDelta);
}

// The floor: the frame drawn into the screen framebuffer, as a headless run draws it.
void BM_HeadlessFrame(benchmark::State& state) {
    for (auto _ : state) {
        Engine::Current().Step(kDelta);
        glFinish();
    }
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond);

// The same frame shown in the window: drawn, copied into the window and swapped.
void BM_WindowFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_Window->PumpEvents(Input::Current());
        Engine::Current().Step(kDelta);
        g_Window->Present(kWidth, kHeight);
        glFinish();
    }
    state.counters["window_scale"] = g_Window->Scale();
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond);

// Xvfb on a display it picks; its pid, or -1.
pid_t StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1400x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid > 0 && number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    pid_t xvfb = -1;
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        xvfb = StartXvfb();
        if (xvfb < 0) {
            std::printf("bench_window: no display and no Xvfb (scripts/install-deps.sh installs it): nothing measured\n");
            return 0;
        }
        std::printf("bench_window: on Xvfb at %s\n", std::getenv("DISPLAY"));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    WindowSettings settings;
    settings.title = "quon - bench";
    settings.screenWidth = kWidth;
    settings.screenHeight = kHeight;
    settings.vsync = false;  // the frame's own cost, not the display's pace
    std::string reason;
    g_Window = Window::Open(settings, reason);
    int code = 0;
    if (!g_Window) {
        std::printf("bench_window: no window (%s): nothing measured\n", reason.c_str());
    } else {
        MakeScene();
        QuonBench::SummaryReporter reporter;
        if (!QuonBench::RunBenchmarks(argc, argv, reporter)) code = 1;
        const double headless = reporter.m_Time["BM_HeadlessFrame"], window = reporter.m_Time["BM_WindowFrame"];
        if (headless > 0 && window > 0)
            std::printf("\nUI frame at %dx%d in the window (scale %.2f): %.2f ms, headless %.2f ms, %.2fx (goal: at "
                        "most 1.3x); the window's frame rate on the software rasterizer: %.0f frames a second\n",
                        kWidth, kHeight, reporter.m_Counters["BM_WindowFrame/window_scale"], window, headless,
                        window / headless, 1000.0 / window);
        Engine::Reset();
        g_Window.reset();
    }
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return code;
}
