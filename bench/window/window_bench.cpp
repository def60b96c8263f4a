// A frame of the demo at its busiest (the main page entering over the particles and both lists,
// 1.5 s into the game, at 720 x 1280) shown in the desktop player's window against the same frame
// drawn headless (into the screen framebuffer only). Frames are stepped with a zero delta, so
// every iteration draws that same frame. The window's own cost is the copy to the screen: goal at
// most 1.3x. Also reported: the window's frame rate on the software rasterizer. Both wait for the
// GPU. Needs a display: without DISPLAY it starts Xvfb on a free display for its run (and says
// so); without Xvfb either it prints why and measures nothing.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "UpdateScreenView.h"
#include "core/CAppConst.h"
#include "core/CMain.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/loop/Input.h"
#include "platform/render/FrameRenderer.h"
#include "platform/window/Window.h"

#include "../common/SummaryReporter.h"

extern char** environ;

namespace {

using namespace Platform;

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDelta = 1.0f / 60.0f;
std::unique_ptr<Window> g_Window;

// Packs the demo, starts it on the packaged set (no update server) and steps it to its busiest
// moment; the reason when it cannot.
std::string StartDemo(const std::filesystem::path& work) {
    Platform::PackOptions pack;
    pack.source = QUON_SOURCE_DIR "/examples/demo";
    pack.output = (work / "set").string();
    if (auto packed = Platform::PackResourceSet(pack); !packed.ok) return "cannot pack the demo: " + packed.error;
    auto& app = Application::Current();
    app.SetPersistentDataPath((work / "storage").string());
    app.SetContentFolder(pack.output);
    Framework::CAppConst::SetUpdateServer("http://127.0.0.1:1");
    Engine::Current().SetPacing(Pacing::Unpaced);
    Input::Current().SetScreenSize(kWidth, kHeight);
    FrameRenderer::Current().SetScreenDrawing(true);
    QuonApp::LoadUpdateScene();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto started = [] {
        const Framework::CMain* main = Framework::CMain::Instance.Get();
        return main && main->IsInitFramework();
    };
    while (!started()) {
        if (std::chrono::steady_clock::now() > end) return "the demo did not start within 60 s";
        Engine::Current().Step(kDelta);
    }
    const double handover = Engine::Current().Time().unscaledTime;
    while (Engine::Current().Time().unscaledTime - handover < 1.5) Engine::Current().Step(kDelta);
    return "";
}

// The floor: the frame drawn into the screen framebuffer, as a headless run draws it.
void BM_HeadlessFrame(benchmark::State& state) {
    for (auto _ : state) {
        Engine::Current().Step(0.0f);
        glFinish();
    }
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond);

// The same frame shown in the window: drawn, copied into the window and swapped.
void BM_WindowFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_Window->PumpEvents(Input::Current());
        Engine::Current().Step(0.0f);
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
    const LogSinkId quiet = Log::AddSink([](const LogEntry&) {});  // the demo's own log
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("quon_bench_window_" + std::to_string(::getpid()));
    int code = 0;
    if (!g_Window) {
        std::printf("bench_window: no window (%s): nothing measured\n", reason.c_str());
    } else if (const std::string failed = StartDemo(work); !failed.empty()) {
        std::printf("bench_window: %s\n", failed.c_str());
        code = 1;
    } else {
        QuonBench::SummaryReporter reporter;
        if (!QuonBench::RunBenchmarks(argc, argv, reporter)) code = 1;
        const double headless = reporter.m_Time["BM_HeadlessFrame"], window = reporter.m_Time["BM_WindowFrame"];
        if (headless > 0 && window > 0)
            std::printf("\nThe demo's busiest frame at %dx%d in the window (scale %.2f): %.2f ms, headless %.2f ms, %.2fx (goal: at "
                        "most 1.3x); the window's frame rate on the software rasterizer: %.0f frames a second\n",
                        kWidth, kHeight, reporter.m_Counters["BM_WindowFrame/window_scale"], window, headless,
                        window / headless, 1000.0 / window);
    }
    Engine::Reset();
    g_Window.reset();
    Log::RemoveSink(quiet);
    std::filesystem::remove_all(work);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return code;
}
