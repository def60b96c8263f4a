// `quon run`: the app. Builds the first scene, runs frames, and prints the engine log.
//
// The run has two stages: the start (until the main object's CMain has started the framework,
// bounded by --timeout in wall-clock seconds) and the game (--frames N or --seconds S counted
// from the handover; without either, until interrupted). Frames use a fixed delta, as fast as
// possible unless --realtime paces them to the wall clock.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>

#include "Commands.h"
#include "LiveReload.h"
#include "RunCommand.h"
#include "RunLog.h"
#include "RunSignals.h"
#include "UpdateScreenView.h"
#include "WindowPlayer.h"
#include "core/CAppConst.h"
#include "core/CDamagedFiles.h"
#include "hotupdate/CUpdateStaging.h"
#include "platform/app/Application.h"
#include "platform/app/CrashHandler.h"
#include "platform/app/Preferences.h"
#include "platform/app/Preferences.h"
#include "platform/net/HttpService.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/loop/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/NumberFormat.h"
#include "core/CMain.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/loop/Engine.h"
#include "platform/loop/InputTimeline.h"
#include "platform/loop/Log.h"
#include "platform/lua/ScriptWatch.h"
#include "platform/loop/Trace.h"
#include "platform/tween/TweenEngine.h"
#include "actions/CActionMgr.h"
#include "script/CLuaMgr.h"
#include <lua.hpp>
#include "platform/scene/SceneData.h"

namespace QuonApp {
namespace {

// The default storage folder of a content path: one folder per content, so the sets of two
// games (or of a game and the demo) never mix.
std::string DefaultStorageFor(const std::string& content) {
    namespace fs = std::filesystem;
    // The path is made absolute and normalized before hashing, so "content" and "./content" from
    // the same working directory share one storage folder. Symbolic links are not resolved: a link
    // and its target count as two contents. Changing this step or the hash would give existing
    // games a new, empty storage folder.
    const fs::path path = fs::absolute(content.empty() ? fs::path("content") : fs::path(content)).lexically_normal();
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: stable across builds and machines
    for (unsigned char c : path.string()) hash = (hash ^ c) * 1099511628211ull;
    // Sixteen hex digits for the 64 bits plus the terminating zero; %016llx pads with zeros, so
    // the suffix has a fixed width.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
    std::string name = path.filename().string();
    // A path that ends in a slash has an empty filename; the fixed name keeps the folder readable,
    // and the hash still tells such contents apart.
    if (name.empty()) name = "content";
    // This reads the application's own persistent path, so it has to run before ConfigureApp
    // replaces that path with the result.
    return Platform::Application::Current().PersistentDataPath() + "/" + name + "-" + suffix;
}

// What a trace samples every frame; each reads an instance only when one exists.
void AddTraceCounters() {
    using namespace Platform;
    Trace::AddCounter("live objects", [] { return double(HandleTable::g_Slots.live); });
    Trace::AddCounter("tweens", [] {
        auto* tweens = Engine::Current().FindService<TweenEngine>();
        return tweens ? double(tweens->ActiveCount()) : 0.0;
    });
    Trace::AddCounter("sounds", [] {
        auto* audio = Engine::Current().FindService<AudioSystem>();
        return audio ? double(audio->ActiveSourceCount()) : 0.0;
    });
    Trace::AddCounter("actions", [] {
        auto* actions = Framework::CActionMgr::Find();
        return actions ? double(actions->RunningCount()) : 0.0;
    });
    Trace::AddCounter("transfers in flight", [] {
        auto* http = Engine::Current().FindService<HttpService>();
        return http ? double(http->TransfersRunning()) : 0.0;
    });
    Trace::AddCounter("Lua heap KiB", [] {
        auto* lua = Framework::CLuaMgr::s_Instance.Get();
        auto env = lua ? lua->GetLuaEnv() : nullptr;
        lua_State* L = env ? env->State() : nullptr;
        return L ? double(lua_gc(L, LUA_GCCOUNT, 0)) : 0.0;
    });
}

// --fresh: only what the app itself keeps there goes (the folder may hold other things).
void EmptyStorage(const std::string& storage) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Errors are ignored here: a storage folder that does not exist yet is already empty, which is
    // the ordinary case of a first run.
    fs::remove_all(fs::path(storage) / "quon", ec);
    fs::remove(fs::path(storage) / Platform::Preferences::kFileName, ec);
}

// ---- the start: the first scene ----

// The app's settings of this run, before anything reads a path.
void ConfigureApp(const RunOptions& options) {
    Platform::Engine::Current().SetPacing(options.realtime ? Platform::Pacing::Realtime : Platform::Pacing::Unpaced);
    auto& app = Platform::Application::Current();
    // The storage path comes first: --fresh empties the folder it names, and the preferences
    // written at the end of this function belong in it.
    app.SetPersistentDataPath(options.storage.empty() ? DefaultStorageFor(options.content) : options.storage);
    if (options.fresh) EmptyStorage(app.PersistentDataPath());
    auto platform = Platform::ParseAppPlatform(options.platform);
    // Dereferenced without a test: the command line admits just the four platform names. A caller
    // that fills RunOptions itself must keep to them too.
    app.SetPlatform(*platform);
    // An empty content option leaves the application's own default in place. Android reads a
    // package archive, so its path is set as the data path; elsewhere it is a content folder.
    if (!options.content.empty()) {
        if (*platform == Platform::AppPlatform::Android)
            app.SetDataPath(options.content);
        else
            app.SetContentFolder(options.content);
    }
    if (!options.appVersion.empty()) app.SetVersion(options.appVersion);
    if (!options.deviceModel.empty()) app.SetDeviceModel(options.deviceModel);
    if (!options.server.empty()) Framework::CAppConst::SetUpdateServer(options.server);
    if (!options.numberFormat.empty() && !Platform::NumberFormat::Set(options.numberFormat))
        throw std::runtime_error("unknown number format " + options.numberFormat);
    Framework::CCrashPoint::Arm(options.crashAt);
    SetUpHost(options.host);
    // Written last, after the storage path is set and --fresh has removed the old preferences
    // file; earlier, the values would go to another folder or be deleted again.
    for (const auto& [key, value] : options.preferences) Platform::Preferences::Current().SetString(key, value);
}

// Until the scene has made the main object there is no instance, which counts as not started.
bool GameStarted() {
    const Framework::CMain* main = Framework::CMain::Instance.Get();
    return main && main->IsInitFramework();
}

// When the start-up sequence has ended without starting the game: its error in one line, the
// message's first line and the traceback's first frame.
std::optional<std::string> StartFailure() {
    const Framework::CMain* main = Framework::CMain::Instance.Get();
    // Nothing to report while the main object is missing, once the framework is up, or as long as
    // no failure text has been recorded; the start loop then simply goes on.
    if (!main || main->IsInitFramework() || main->StartFailure().empty()) return std::nullopt;
    std::istringstream text(main->StartFailure());
    std::string message, line;
    std::getline(text, message);
    while (std::getline(text, line))
        if (line == "stack traceback:" && std::getline(text, line)) {
            // The line after the traceback header is the innermost frame, indented by a tab.
            // "boom", "stack traceback:", "\t[C]: in error" becomes "boom; [C]: in error"; a text
            // without a traceback gives its first line alone.
            line.erase(0, line.find_first_not_of(" \t"));
            return message + "; " + line;
        }
    return message;
}

// ---- screenshots ----

// Takes each asked screenshot after its frame has been drawn. Only those frames draw: the
// screen is drawn from the frame's UI rebuild to its end, so a run pays for what it shows.
// A screenshot whose frame the run never reached is named on stderr at the end.
class ScreenshotTaker {
public:
    explicit ScreenshotTaker(std::vector<Screenshot> shots) : m_Shots(std::move(shots)) {}

    // Makes the drawing context; false (with the reason printed) when nothing can draw.
    bool Start() {
        if (m_Shots.empty() || Platform::Gpu::Ready()) return true;
        std::fprintf(stderr, "quon run: cannot take screenshots: %s\n", Platform::Gpu::FailureReason().c_str());
        return false;
    }
    void BeforeFrame() {
        if (m_Shots.empty()) return;
        const int next = Platform::Engine::Current().Time().frameCount + 1;
        bool wanted = false;
        for (const Screenshot& shot : m_Shots) wanted = wanted || (!shot.taken && shot.frame == next);
        if (!m_KeepDrawing) Platform::FrameRenderer::Current().SetScreenDrawing(wanted);
    }
    void AfterFrame() {
        const int frame = Platform::Engine::Current().Time().frameCount;
        for (Screenshot& shot : m_Shots) {
            if (shot.taken || shot.frame != frame) continue;
            shot.taken = true;
            std::string error;
            if (Platform::FrameRenderer::Current().WriteScreenPng(shot.path, error))
                Platform::Log::Info("screenshot of frame " + std::to_string(frame) + ": " + shot.path);
            else
                Platform::Log::Error("screenshot of frame " + std::to_string(frame) + " not written: " + error);
        }
    }
    void ReportMissed() const {
        const int last = Platform::Engine::Current().Time().frameCount;
        for (const Screenshot& shot : m_Shots)
            if (!shot.taken)
                Platform::Log::Warning("no screenshot " + shot.path + ": the run ended at frame " + std::to_string(last) +
                                       ", before frame " + std::to_string(shot.frame));
    }

    // A window draws every frame: a screenshot's frame is one of them.
    void KeepDrawing() { m_KeepDrawing = true; }

private:
    std::vector<Screenshot> m_Shots;
    bool m_KeepDrawing = false;
};

// ---- the frames ----

WindowPlayer* g_Window = nullptr;  // the run's window, when it has one

bool WindowClosed() { return g_Window && g_Window->Closed(); }

class FrameRunner {
public:
    // The options and the screenshot taker are held by reference and must outlive the runner.
    // Pacing starts from the moment of construction.
    FrameRunner(const RunOptions& options, ScreenshotTaker& shots)
        : m_Options(options), m_Shots(shots), m_Next(Clock::now()) {}

    void Step() {
        m_Shots.BeforeFrame();
        if (g_Window) g_Window->BeforeFrame();
        // Lines logged during the frame carry its number, the one screenshots and timelines count.
        RunLog::s_Frame = Platform::Engine::Current().Time().frameCount + 1;
        Platform::Engine::Current().Step(static_cast<float>(m_Options.delta));
        m_Shots.AfterFrame();
        if (g_Window) g_Window->AfterFrame();
        RunLog::s_GameClock = Platform::Engine::Current().Time().unscaledTime;
        RunLog::s_Frame = Platform::Engine::Current().Time().frameCount;
        if (!m_Options.realtime || (g_Window && g_Window->PacedByDisplay())) return;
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
    ScreenshotTaker& m_Shots;
    Clock::time_point m_Next;
};

// Runs until the game has started (bounded by the timeout), then the asked frames or seconds.
int RunFrames(const RunOptions& options, Framework::CHotUpdate* firstScreen, UpdateScreenView& view,
              Platform::InputTimeline& timeline, const Platform::InputTimeline& gameTimeline,
              ScreenshotTaker& shots) {
    FrameRunner runner(options, shots);
    const auto startedAt = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::duration<double>(options.timeout);
    Platform::Handle<Framework::CHotUpdate> screen(firstScreen);
    std::optional<LiveReload> reload;
    if (!options.watchSource.empty())
        reload.emplace(options.watchSource, 30, static_cast<uintmax_t>(options.watchMaxMib) << 20);
    bool synced = false;  // the game starts on the tree, not on an earlier session's edits
    while (!GameStarted()) {
        if (RunSignals::Caught()) return kExitFailure;
        if (WindowClosed()) {
            view.Clear();
            std::fprintf(stderr, "quon run: the window was closed before the game started\n");
            return kExitFailure;
        }
        if (std::chrono::steady_clock::now() - startedAt > timeout) {
            view.Clear();
            std::fprintf(stderr, "quon run: the game did not start within %g s\n", options.timeout);
            return kExitFailure;
        }
        if (reload && !synced && screen && screen->curState == Framework::CHotUpdate::HUS_热更完毕) {
            synced = true;  // the main object starts in the next frame, on what the storage holds then
            reload->SyncNow();
        }
        runner.Step();
        if (auto failure = StartFailure()) {
            view.Say("the game did not start: " + *failure);
            // The window keeps the error on screen until it is closed.
            while (g_Window && !g_Window->Closed() && !RunSignals::Caught()) {
                runner.Step();
                if (!options.realtime && !g_Window->PacedByDisplay())
                    std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            return kExitFailure;
        }
        view.Observe(screen.Get());
        // Pointer events and clicks still to come may press the popup's button.
        if (view.PopupShown() && timeline.Remaining() == 0) {
            view.Say(view.PopupMessage());
            return kExitPopup;
        }
        if (!options.realtime)
            if (auto* http = Platform::Engine::Current().FindService<Platform::HttpService>()) http->WaitForActivity(1);
    }
    view.Clear();
    if (auto* lua = Framework::CLuaMgr::s_Instance.Get(); lua && lua->GetLuaEnv() && !lua->LuaMain()) {
        view.Say("the game did not start: require 'luaMain' left no global table luaMain (a local luaMain is not "
                 "seen: write luaMain = luaMain or {})");
        return kExitFailure;
    }
    timeline.Append(gameTimeline, Platform::Engine::Current().Time().frameCount + 1);
    const double handover = Platform::Engine::Current().Time().unscaledTime;
    for (int frame = 0; !RunSignals::Caught() && !WindowClosed(); ++frame) {
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds &&
            Platform::Engine::Current().Time().unscaledTime - handover + 1e-9 >= *options.seconds)
            break;
        if (g_Window && g_Window->TakeReload()) {
            if (reload)
                reload->LookNow();
            else
                Platform::Log::Info("F5 reloads only with --watch SRC");
        }
        if (reload) reload->BetweenFrames();
        runner.Step();
    }
    return kExitOk;
}

}  // namespace

int RunApp(const RunOptions& asked) {
    RunOptions options = asked;
    // A run without a bound is watched by a person: at the wall clock, not as fast as possible.
    if (!options.frames && !options.seconds) options.realtime = true;
    if (const std::string problem = CheckRunOptions(options); !problem.empty()) {
        std::fprintf(stderr, "quon run: %s\n", problem.c_str());
        return kExitBadOptions;
    }
    if (!options.traceFile.empty()) {
        if (!Platform::Trace::Start(options.traceFile)) {
            std::fprintf(stderr, "quon run: cannot write the trace file %s\n", options.traceFile.c_str());
            return kExitBadOptions;
        }
        AddTraceCounters();
    }
    struct TraceEnd {
        ~TraceEnd() { Platform::Trace::Stop(); }
    } traceEnd;
    // Before anything installs handlers of its own (an embedded VM chains to it).
    Platform::CrashHandler::Install();
    RunLog::s_GameClock = 0.0;
    RunLog::s_Frame = 0;
    RunSignals signals;
    Platform::ScriptWatch::SetCallTimeout(options.scriptTimeout);
    struct TimeoutEnd {
        ~TimeoutEnd() { Platform::ScriptWatch::SetCallTimeout(0); }
    } timeoutEnd;
    try {
        std::vector<Screenshot> screenshots;
        for (const std::string& text : options.screenshots) {
            Screenshot shot = *ParseScreenshot(text);
            std::string reason;
            if (!CanWrite(shot.path, reason)) {
                std::fprintf(stderr, "quon run: cannot write the screenshot %s: %s\n", shot.path.c_str(), reason.c_str());
                return kExitBadOptions;
            }
            screenshots.push_back(std::move(shot));
        }
        const Platform::LogLevel lowest = options.logLevel == "error"     ? Platform::LogLevel::Error
                                          : options.logLevel == "warning" ? Platform::LogLevel::Warning
                                                                          : Platform::LogLevel::Info;
        RunLog printer(options.logFile, lowest, options.logFrames, !options.noFold);
        UpdateScreenView view(
            ::isatty(::fileno(stdout)) == 1, [&printer](const std::string& line) { printer.Line(line); },
            [&printer](const std::string& line) { printer.FileLine(line); });
        printer.SetView(&view);
        Platform::InputTimeline timeline, gameTimeline;
        for (auto [path, into] : {std::pair{&options.inputFile, &timeline}, std::pair{&options.gameInputFile, &gameTimeline}}) {
            if (path->empty()) continue;
            std::ifstream in(*path, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read the input file " + *path);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try {
                *into = Platform::InputTimeline::Parse(text);
            } catch (const Platform::InputTimelineError& e) {
                std::fprintf(stderr, "quon run: %s\n", e.what());
                return kExitBadOptions;
            }
        }
        if (!options.inputFile.empty() || !options.gameInputFile.empty()) {
            timeline.SetClickTarget([&view](const std::string& name, float& x, float& y) {
                const bool found = Platform::EventSystem::FindClickPoint(name, x, y);
                // The click line comes before the log lines the press causes.
                view.Say("input: click " + name + (found ? "" : " (nothing to press)"));
                return found;
            });
            timeline.Install();
        }
        ConfigureApp(options);
        const ScreenSize size = *ParseScreen(options.screen);
        Platform::Input::Current().SetScreenSize(size.width, size.height);
        // The window first: its GL context becomes the drawing context.
        std::unique_ptr<WindowPlayer> window;
        if (options.window) {
            std::string reason;
            const std::string content = options.content.empty() ? "content" : options.content;
            const std::string name = !options.windowTitle.empty() ? options.windowTitle
                                     : std::filesystem::absolute(content).lexically_normal().filename().string();
            window = WindowPlayer::Open(name, size.width, size.height, reason);
            if (!window) {
                std::fprintf(stderr, "quon run: --window: %s\n", reason.c_str());
                return kExitBadOptions;
            }
            window->StartSound(options.audioOut);
        }
        struct WindowEnd {
            ~WindowEnd() { g_Window = nullptr; }
        } windowEnd;
        g_Window = window.get();
        ScreenshotTaker shots(std::move(screenshots));
        if (window) shots.KeepDrawing();
        if (!shots.Start()) return kExitFailure;
        if (!options.audioOut.empty() && !window)
            Platform::AudioSystem::Current().SetOutput(std::make_unique<Platform::WavWriter>(options.audioOut));
        if (options.verify) Framework::CDamagedFiles::VerifyStoredFiles();
        Framework::CHotUpdate* screen = LoadUpdateScene();
        view.Watch(screen);
        int code = RunFrames(options, screen, view, timeline, gameTimeline, shots);
        if (const int signal = RunSignals::Caught()) {
            view.Clear();
            printer.FileLine("quon run: " + RunSignals::Describe(signal));
            std::fprintf(stderr, "quon run: %s\n", RunSignals::Describe(signal).c_str());
            code = RunSignals::ExitCode(signal);
        } else {
            shots.ReportMissed();
        }
        if (options.atEnd) options.atEnd();
        printer.SetView(nullptr);
        Platform::Engine::Reset();
        std::fflush(stdout);
        return code;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "quon run: %s\n", e.what());
        return kExitFailure;
    }
}

namespace {

const CommandRegistration kRun{{"run", 0, [](CLI::App& app) -> std::function<int()> {
                                    auto options = std::make_shared<RunOptions>();
                                    AddRunOptionsTo(app, *options);
                                    return [options] { return RunApp(*options); };
                                }}};

}  // namespace
}  // namespace QuonApp
