// `quon run`'s options: the command line, and the checks of what a run cannot start with.
#include "RunOptions.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/CAppConst.h"
#include "platform/app/Application.h"

namespace QuonApp {
namespace {

// A number of at least 0, with a reason a person can read.
CLI::Validator NonNegative(const std::string& what) {
    // An empty return string means the value is accepted; other text is the error the user sees.
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so "12abc" leaves end short of
            // the text's end and is refused. "inf", "nan" and an overflowing "1e999" do parse, and
            // isfinite turns them away.
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
                return "expects " + what + ", not \"" + text + "\"";
            if (value < 0) return "expects " + what + " of at least 0, not " + text;
            return "";
        },
        what);
}

}  // namespace

// What the run cannot start with, one line each: checked before anything is written.
std::string CheckRunOptions(const RunOptions& options) {
    namespace fs = std::filesystem;
    // With an error_code these calls report failure as false instead of throwing, so a path that
    // cannot be examined is answered with a message like a missing one. The code itself is never
    // read.
    std::error_code ec;
    const std::string content = options.content.empty() ? "content" : options.content;
    if (!fs::exists(content, ec))
        return "--content " + content + " does not exist (quon pack SRC OUT makes a resource set)";
    // Android content is a single archive file; for the other platforms it is a folder, recognised
    // as a resource set by its files.txt.
    if (options.platform == "android") {
        if (!fs::is_regular_file(content, ec)) return "--content " + content + " is not a package archive";
    } else if (!fs::is_directory(content, ec) || !fs::is_regular_file(fs::path(content) / "files.txt", ec)) {
        return "--content " + content + " is not a resource set; run quon pack first";
    }
    // A storage path that does not exist yet passes; it is refused only when something other than
    // a folder already stands there.
    if (!options.storage.empty() && fs::exists(options.storage, ec) && !fs::is_directory(options.storage, ec))
        return "--storage " + options.storage + " is a file, not a folder";
    if (!options.watchSource.empty() && !fs::is_directory(options.watchSource, ec))
        return "--watch " + options.watchSource + " is not a folder (a quon pack source tree)";
    // An empty server passes, as the option was not given. The scheme must be in lower case, since
    // starts_with compares exactly.
    if (!options.server.empty() && !options.server.starts_with("http://") && !options.server.starts_with("https://"))
        return "--server " + options.server + " is not an http or https address";
    return "";
}

// Used both as the check of --screen and to get the numbers, so the two cannot disagree on what is
// valid.
std::optional<ScreenSize> ParseScreen(const std::string& text) {
    ScreenSize size;
    char x = 0;
    std::istringstream in(text);
    // For "720x1280" the stream yields 720, 'x' and 1280, and reading the last digit runs into the
    // end, which sets eof. "720x1280p" stops at the p with eof unset and is refused. Spaces before
    // a part are skipped, so "720 x 1280" parses too.
    if (!(in >> size.width >> x >> size.height) || (x != 'x' && x != 'X') || !in.eof()) return std::nullopt;
    // Each side must be from 1 to 8192; the stream also reads negative numbers, so the lower bound
    // matters.
    if (size.width <= 0 || size.height <= 0 || size.width > 8192 || size.height > 8192) return std::nullopt;
    return size;
}

// Splits at the first colon, so "10:a.png" gives frame 10 and path "a.png", and later colons
// belong to the path.
std::optional<Screenshot> ParseScreenshot(const std::string& text) {
    const size_t colon = text.find(':');
    // Both sides must be non-empty: ":a.png" has its colon at 0, and "10:" has nothing after it.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    Screenshot shot;
    size_t used = 0;
    try {
        // stoi throws when the text does not start with a number or the number does not fit an
        // int; both end as "does not parse".
        shot.frame = std::stoi(text.substr(0, colon), &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoi ignores trailing characters, so the count it used must reach the colon: "10x:a.png"
    // uses 2 characters with the colon at 3 and is refused. Frames count from 1, so 0 and negative
    // numbers are refused as well.
    if (used != colon || shot.frame < 1) return std::nullopt;
    shot.path = text.substr(colon + 1);
    // "10:a.png:20:b.png" is two screenshots written as one: the option is repeated instead.
    static const std::regex anotherFrame(":[0-9]+(:|$)");
    // Here the path would be "a.png:20:b.png", where ":20:" matches. A number at the very end, as
    // in "a.png:20", matches too, while "a:b.png" is accepted because no digits fill the space
    // after its colon.
    if (std::regex_search(shot.path, anotherFrame)) return std::nullopt;
    return shot;
}

// A screenshot path must be writable before the run starts: a file that can be created (and is
// removed again) or one that exists and can be written.
bool CanWrite(const std::string& path, std::string& reason) {
    // Must be asked before the probe, which creates a missing file; afterwards there would be no
    // telling whether the file was the user's own.
    const bool existed = std::filesystem::exists(path);
    {
        // Append mode leaves the contents of an existing file untouched, where plain output mode
        // would truncate it. The inner block closes the stream before the file is removed.
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) {
            // errno is read straight after the failed open, before another call can overwrite it.
            reason = std::strerror(errno);
            return false;
        }
    }
    if (!existed) std::filesystem::remove(path);
    return true;
}

// The options are bound by reference and filled in when the command line is parsed, so the
// RunOptions object must outlive the parse. Defaults shown in the help are the values its members
// hold at this moment, so a caller that wants others must set them before this call.
void AddRunOptionsTo(CLI::App& app, RunOptions& options) {
    app.description("Run the app: the first scene, then the framework and the game, printing the engine log.");
    // Stays an empty optional when not given, which keeps "no limit" apart from an explicit 0.
    auto* frames = app.add_option("--frames", options.frames, "Game frames to run after the start, then exit 0")
                       ->check(NonNegative("a whole number of frames"));
    auto* seconds = app.add_option("--seconds", options.seconds, "Game seconds (unscaled) to run after the start")
                        ->check(NonNegative("a number of seconds"));
    // Giving both is a parse error, so at most one of the two limits is ever set from the command
    // line.
    frames->excludes(seconds);
    // PositiveNumber refuses 0, unlike NonNegative, which is used where 0 has a meaning, as with
    // --script-timeout.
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
    // The upper bound 1 << 20 is 1048576 MiB, which is 1 TiB.
    app.add_option("--watch-max-mib", options.watchMaxMib,
                   "With --watch: refuse a reload while a file of the tree is larger than this many MiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 1 << 20));
    std::string builtInServer = Framework::CAppConst::UPDATE_URL;
    // Keeps only the part before the path, for the help text. If the path does not occur, find
    // returns npos and substr keeps the whole address.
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
    // The validator only checks; options.screen keeps the text as typed, so whoever needs the
    // numbers calls ParseScreen again.
    app.add_option("--screen", options.screen, "Screen size in pixels, WxH")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& value) { return ParseScreen(value) ? std::string() : "expected WxH, for example 720x1280"; },
            "WxH"));
    // A vector option would otherwise take the arguments that follow it as further values. With
    // one value per occurrence and take_all, each --screenshot adds exactly one entry, in the
    // order given.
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
    // The empty group name keeps this option out of the help while it still parses.
    app.add_option("--crash-at", options.crashAt, "Test only: die at this named point of the update")->group("");
    app.footer(
        "Without --frames or --seconds the game runs until interrupted, paced at the wall clock.\n"
        "Exit codes: 0 the run ended as asked with the game started; 3 it ended on a popup of the\n"
        "update screen (its message on the last line); 2 bad options; 130 or 143 stopped by SIGINT or\n"
        "SIGTERM (a script stuck in a loop included, named by file and line); 1 otherwise, with a reason.");
}

}  // namespace QuonApp
