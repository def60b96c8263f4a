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
#include <regex>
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



// ---- options ----

// A number of at least 0, with a reason a person can read.
CLI::Validator NonNegative(const std::string& what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
                return "expects " + what + ", not \"" + text + "\"";
            if (value < 0) return "expects " + what + " of at least 0, not " + text;
            return "";
        },
        what);
}

// What the run cannot start with, one line each: checked before anything is written.
std::string CheckRunOptions(const RunOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string content = options.content.empty() ? "content" : options.content;
    if (!fs::exists(content, ec))
        return "--content " + content + " does not exist (quon pack SRC OUT makes a resource set)";
    if (options.platform == "android") {
        if (!fs::is_regular_file(content, ec)) return "--content " + content + " is not a package archive";
    } else if (!fs::is_directory(content, ec) || !fs::is_regular_file(fs::path(content) / "files.txt", ec)) {
        return "--content " + content + " is not a resource set; run quon pack first";
    }
    if (!options.storage.empty() && fs::exists(options.storage, ec) && !fs::is_directory(options.storage, ec))
        return "--storage " + options.storage + " is a file, not a folder";
    if (!options.watchSource.empty() && !fs::is_directory(options.watchSource, ec))
        return "--watch " + options.watchSource + " is not a folder (a quon pack source tree)";
    if (!options.server.empty() && !options.server.starts_with("http://") && !options.server.starts_with("https://"))
        return "--server " + options.server + " is not an http or https address";
    return "";
}

// The default storage folder of a content path: one folder per content, so the sets of two
// games (or of a game and the demo) never mix.
std::string DefaultStorageFor(const std::string& content) {
    namespace fs = std::filesystem;
    const fs::path path = fs::absolute(content.empty() ? fs::path("content") : fs::path(content)).lexically_normal();
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: stable across builds and machines
    for (unsigned char c : path.string()) hash = (hash ^ c) * 1099511628211ull;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
    std::string name = path.filename().string();
    if (name.empty()) name = "content";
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
    fs::remove_all(fs::path(storage) / "quon", ec);
    fs::remove(fs::path(storage) / Platform::Preferences::kFileName, ec);
}

struct ScreenSize {
    int width = 0, height = 0;
};

std::optional<ScreenSize> ParseScreen(const std::string& text) {
    ScreenSize size;
    char x = 0;
    std::istringstream in(text);
    if (!(in >> size.width >> x >> size.height) || (x != 'x' && x != 'X') || !in.eof()) return std::nullopt;
    if (size.width <= 0 || size.height <= 0 || size.width > 8192 || size.height > 8192) return std::nullopt;
    return size;
}

struct Screenshot {
    int frame = 0;
    std::string path;
    bool taken = false;
};

std::optional<Screenshot> ParseScreenshot(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    Screenshot shot;
    size_t used = 0;
    try {
        shot.frame = std::stoi(text.substr(0, colon), &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != colon || shot.frame < 1) return std::nullopt;
    shot.path = text.substr(colon + 1);
    // "10:a.png:20:b.png" is two screenshots written as one: the option is repeated instead.
    static const std::regex anotherFrame(":[0-9]+(:|$)");
    if (std::regex_search(shot.path, anotherFrame)) return std::nullopt;
    return shot;
}

// A screenshot path must be writable before the run starts: a file that can be created (and is
// removed again) or one that exists and can be written.
bool CanWrite(const std::string& path, std::string& reason) {
    const bool existed = std::filesystem::exists(path);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) {
            reason = std::strerror(errno);
            return false;
        }
    }
    if (!existed) std::filesystem::remove(path);
    return true;
}

void AddRunOptions(CLI::App& app, RunOptions& options) {
    app.description("Run the app: the first scene, then the framework and the game, printing the engine log.");
    auto* frames = app.add_option("--frames", options.frames, "Game frames to run after the start, then exit 0")
                       ->check(NonNegative("a whole number of frames"));
    auto* seconds = app.add_option("--seconds", options.seconds, "Game seconds (unscaled) to run after the start")
                        ->check(NonNegative("a number of seconds"));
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
                   "Input timeline FILE, one event a line: FRAME click NAME (presses the named object's centre), "
                   "FRAME down|up|move X Y, FRAME touch ID down|move|up X Y, FRAME drag X0 Y0 X1 Y1 FRAMES, "
                   "FRAME scroll DX DY, FRAME submit, or FRAME screen W H (a malformed line: exit 2)");
    app.add_option("--game-input", options.gameInputFile,
                   "Input timeline FILE as --input, its frames counted from the game's first frame (frame 1 is the "
                   "first after the update screen has handed over)");
    app.add_option("--log", options.logFile,
                   "Also write the log to FILE: the lines stdout shows, with every entry (repeats are not folded)");
    app.add_flag("--no-fold", options.noFold,
                 "Print every repeat of a log entry to stdout too (by default the first three, then a count a second)");
    app.add_option("--script-timeout", options.scriptTimeout,
                   "Fail a single call into Lua (init, onUpdate, a callback) that runs longer than S seconds, with a "
                   "script error naming its file and line; the game goes on (default 0: no limit)")
        ->type_name("S")
        ->check(NonNegative("a number of seconds"));
    app.add_option("--audio-out", options.audioOut,
                   "Render what plays into FILE (WAV, 48 kHz, 16-bit stereo; playable even if the run is killed)");
    app.add_option("--content", options.content,
                   "Packaged content: a folder, or with --platform android a package archive (a zip with assets/) "
                   "(default: ./content)");
    app.add_option("--storage", options.storage,
                   "Persistent storage folder (the resource set lives in its quon/; default: a folder of its own for "
                   "each content path, under $XDG_DATA_HOME/quon or ~/.local/share/quon)");
    app.add_flag("--fresh", options.fresh,
                 "Start from an empty storage folder: its quon/ and its preferences are removed first");
    app.add_option("--log-level", options.logLevel, "The lowest level printed: info, warning or error")
        ->capture_default_str()
        ->check(CLI::IsMember({"info", "warning", "error"}));
    app.add_flag("--log-frames", options.logFrames, "Start each printed log line with the frame number");
    app.add_option("--trace", options.traceFile,
                   "Write a frame trace to FILE.json (Trace Event Format: frame phases, script calls, event "
                   "broadcasts, load callbacks, bundle reads, HTTP transfers, counters)");
    app.add_option("--watch", options.watchSource,
                   "Live reload from SRC, a quon pack source tree: its changes (looked for every 30 frames) are "
                   "packed, stored as an update commits and applied between frames: Lua modules run again "
                   "(then luaMain:onReload(name)), bundles reload once no request holds them")
        ->type_name("SRC");
    app.add_option("--watch-max-mib", options.watchMaxMib,
                   "With --watch: refuse a reload while a file of the tree is larger than this many MiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 1 << 20));
    std::string builtInServer = Framework::CAppConst::UPDATE_URL;
    builtInServer = builtInServer.substr(0, builtInServer.find("/quon/quon_yomira_gn2/"));
    app.add_option("--server", options.server, "Update server base address (default: " + builtInServer + ")");
    app.add_option("--platform", options.platform, "android, ios, editor or other")
        ->capture_default_str()
        ->check(CLI::IsMember({"android", "ios", "editor", "other"}));
    app.add_option("--app-version", options.appVersion,
                   std::string("The installed app's version string (default: ") + Platform::Application::kDefaultVersion + ")");
    app.add_option("--device-model", options.deviceModel, "The device model name");
    app.add_option("--number-format", options.numberFormat,
                   "Number format of the screen: a locale name or \"invariant\" (default: the machine's locale)");
    app.add_flag("--verify", options.verify,
                 "First check every stored file against files.txt; the update fetches again what differs");
    app.add_option("--host", options.host.kind, "The native host: desktop (stand-ins that log) or jvm (Java host classes)")
        ->capture_default_str()
        ->check(CLI::IsMember({"desktop", "jvm"}));
    app.add_option("--host-classpath", options.host.classPath, "With --host jvm: the Java host classes' folder or jar");
    app.add_option("--host-package", options.host.package,
                   "The host classes' Java package (default: the build's)");
    app.add_option("--screen", options.screen, "Screen size in pixels, WxH")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& value) { return ParseScreen(value) ? std::string() : "expected WxH, for example 720x1280"; },
            "WxH"));
    app.add_option("--screenshot", options.screenshots,
                   "Write what the screen shows at the end of engine frame FRAME into FILE.png; repeat the option "
                   "for more: --screenshot 10:a.png --screenshot 20:b.png")
        ->type_name("FRAME:FILE.png")
        ->take_all()
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](std::string& value) {
                return ParseScreenshot(value) ? std::string()
                                              : "expected one FRAME:FILE.png with FRAME from 1 (repeat --screenshot "
                                                "for more; a file name holds no :FRAME)";
            },
            ""));
    app.add_flag("--window", options.window,
                 "Play in a window of the --screen size (scaled down to fit the display): the mouse is the "
                 "pointer and touch 0 (Ctrl while pressing: a second finger), the wheel scrolls, Enter submits, "
                 "F12 writes a screenshot, F5 reloads with --watch, Escape closes; sound on the audio device");
    app.add_option("--crash-at", options.crashAt, "Test only: die at this named point of the update")->group("");
    app.footer(
        "Without --frames or --seconds the game runs until interrupted, paced at the wall clock.\n"
        "Exit codes: 0 the run ended as asked with the game started; 3 it ended on a popup of the\n"
        "update screen (its message on the last line); 2 bad options; 130 or 143 stopped by SIGINT or\n"
        "SIGTERM (a script stuck in a loop included, named by file and line); 1 otherwise, with a reason.");
}

// ---- the start: the first scene ----

// The app's settings of this run, before anything reads a path.
void ConfigureApp(const RunOptions& options) {
    Platform::Engine::Current().SetPacing(options.realtime ? Platform::Pacing::Realtime : Platform::Pacing::Unpaced);
    auto& app = Platform::Application::Current();
    app.SetPersistentDataPath(options.storage.empty() ? DefaultStorageFor(options.content) : options.storage);
    if (options.fresh) EmptyStorage(app.PersistentDataPath());
    auto platform = Platform::ParseAppPlatform(options.platform);
    app.SetPlatform(*platform);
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
    for (const auto& [key, value] : options.preferences) Platform::Preferences::Current().SetString(key, value);
}

bool GameStarted() {
    const Framework::CMain* main = Framework::CMain::Instance.Get();
    return main && main->IsInitFramework();
}

// When the start-up sequence has ended without starting the game: its error in one line, the
// message's first line and the traceback's first frame.
std::optional<std::string> StartFailure() {
    const Framework::CMain* main = Framework::CMain::Instance.Get();
    if (!main || main->IsInitFramework() || main->StartFailure().empty()) return std::nullopt;
    std::istringstream text(main->StartFailure());
    std::string message, line;
    std::getline(text, message);
    while (std::getline(text, line))
        if (line == "stack traceback:" && std::getline(text, line)) {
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

void AddRunOptionsTo(CLI::App& app, RunOptions& options) { AddRunOptions(app, options); }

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
                                    AddRunOptions(app, *options);
                                    return [options] { return RunApp(*options); };
                                }}};

}  // namespace
}  // namespace QuonApp
