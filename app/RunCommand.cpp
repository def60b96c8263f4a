// `quon run`: the app. Builds the first scene, runs frames, and prints the engine log.
//
// The run has two stages: the start (until the main object's CMain has started the framework,
// bounded by --timeout in wall-clock seconds) and the game (--frames N or --seconds S counted
// from the handover; without either, until interrupted). Frames use a fixed delta, as fast as
// possible unless --realtime paces them to the wall clock.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Commands.h"
#include "core/CMain.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/loop/Engine.h"
#include "platform/loop/InputTimeline.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneData.h"

namespace QuonApp {
namespace {

struct RunOptions {
    std::optional<int> frames;
    std::optional<double> seconds;
    double timeout = 120.0;
    double delta = 1.0 / 60.0;
    bool realtime = false;
    std::string logFile;
    std::string inputFile;
    std::string audioOut;
};

// ---- options ----

void AddRunOptions(CLI::App& app, RunOptions& options) {
    app.description("Run the app: the first scene, then the framework and the game, printing the engine log.");
    auto* frames = app.add_option("--frames", options.frames, "Game frames to run after the start, then exit 0")
                       ->check(CLI::NonNegativeNumber);
    auto* seconds = app.add_option("--seconds", options.seconds, "Game seconds (unscaled) to run after the start")
                        ->check(CLI::NonNegativeNumber);
    frames->excludes(seconds);
    app.add_option("--timeout", options.timeout,
                   "Wall-clock seconds the start may take before the run fails (exit 1)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--delta", options.delta, "Fixed frame delta in seconds")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_flag("--realtime", options.realtime, "Pace frames to the wall clock instead of running as fast as possible");
    app.add_option("--input", options.inputFile,
                   "Input timeline FILE, one event a line: FRAME down|up|move X Y, or FRAME screen W H");
    app.add_option("--log", options.logFile, "Also write the log to FILE (one line per entry: level, message)");
    app.add_option("--audio-out", options.audioOut,
                   "Render what plays into FILE (WAV, 48 kHz, 16-bit stereo; playable even if the run is killed)");
    app.footer(
        "Without --frames or --seconds the game runs until interrupted.\n"
        "Exit codes: 0 the run ended as asked with the game started; 3 it ended on a popup of the\n"
        "update screen (its message on the last line); 2 bad options; 1 otherwise, with a reason.");
}

// ---- the log: stdout and --log FILE ----

class LogPrinter {
public:
    explicit LogPrinter(const std::string& path) {
        if (!path.empty()) {
            m_File.open(path, std::ios::out | std::ios::trunc);
            if (!m_File) throw std::runtime_error("cannot open the log file " + path);
        }
        m_Sink = Platform::Log::AddSink([this](const Platform::LogEntry& entry) { Print(entry); });
    }
    ~LogPrinter() { Platform::Log::RemoveSink(m_Sink); }
    LogPrinter(const LogPrinter&) = delete;
    LogPrinter& operator=(const LogPrinter&) = delete;

private:
    void Print(const Platform::LogEntry& entry) {
        const char* level = Platform::LogLevelName(entry.level);
        std::fprintf(stdout, "%s %s\n", level, entry.message.c_str());
        if (m_File.is_open()) m_File << level << ' ' << entry.message << '\n' << std::flush;
    }

    std::ofstream m_File;
    Platform::LogSinkId m_Sink = 0;
};

// ---- the start: the first scene ----

constexpr const char* kFirstScene = R"({"objects": [
    {"name": "Main", "active": true, "components": [{"type": "CMain"}]}
]})";

void LoadFirstScene() { Platform::LoadScene(Platform::SceneData::Parse(kFirstScene)); }

bool GameStarted() {
    const Framework::CMain* main = Framework::CMain::Instance.Get();
    return main && main->IsInitFramework();
}

// ---- the frames ----

std::atomic<bool> g_Interrupted{false};

class FrameRunner {
public:
    explicit FrameRunner(const RunOptions& options) : m_Options(options), m_Next(Clock::now()) {}

    void Step() {
        Platform::Engine::Current().Step(static_cast<float>(m_Options.delta));
        if (!m_Options.realtime) return;
        m_Next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_Options.delta));
        const auto now = Clock::now();
        if (m_Next > now)
            std::this_thread::sleep_until(m_Next);
        else
            m_Next = now;  // behind: do not try to catch up with a burst of frames
    }

private:
    using Clock = std::chrono::steady_clock;
    const RunOptions& m_Options;
    Clock::time_point m_Next;
};

// Runs until the game has started (bounded by the timeout), then the asked frames or seconds.
int RunFrames(const RunOptions& options) {
    FrameRunner runner(options);
    const auto startedAt = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::duration<double>(options.timeout);
    while (!GameStarted()) {
        if (g_Interrupted) return kExitFailure;
        if (std::chrono::steady_clock::now() - startedAt > timeout) {
            std::fprintf(stderr, "quon run: the game did not start within %g s\n", options.timeout);
            return kExitFailure;
        }
        runner.Step();
    }
    const double handover = Platform::Engine::Current().Time().unscaledTime;
    for (int frame = 0; !g_Interrupted; ++frame) {
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds &&
            Platform::Engine::Current().Time().unscaledTime - handover + 1e-9 >= *options.seconds)
            break;
        runner.Step();
    }
    return kExitOk;
}

int Run(const RunOptions& options) {
    g_Interrupted = false;
    std::signal(SIGINT, [](int) { g_Interrupted = true; });
    std::signal(SIGTERM, [](int) { g_Interrupted = true; });
    try {
        LogPrinter printer(options.logFile);
        Platform::InputTimeline timeline;
        if (!options.inputFile.empty()) {
            timeline = Platform::InputTimeline::LoadFile(options.inputFile);
            timeline.Install();
        }
        if (!options.audioOut.empty())
            Platform::AudioSystem::Current().SetOutput(std::make_unique<Platform::WavWriter>(options.audioOut));
        LoadFirstScene();
        const int code = RunFrames(options);
        Platform::Engine::Reset();
        std::fflush(stdout);
        return code;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "quon run: %s\n", e.what());
        return kExitFailure;
    }
}

const CommandRegistration kRun{{"run", 0, [](CLI::App& app) -> std::function<int()> {
                                    auto options = std::make_shared<RunOptions>();
                                    AddRunOptions(app, *options);
                                    return [options] { return Run(*options); };
                                }}};

}  // namespace
}  // namespace QuonApp
