// `quon run`'s options: the option set, its command line (`quon play` takes it too) and the
// checks made before a run starts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostSetup.h"

namespace CLI {
class App;
}

namespace QuonApp {

struct RunOptions {
    std::optional<int> frames;
    std::optional<double> seconds;
    double timeout = 120.0;
    double delta = 1.0 / 60.0;
    bool realtime = false;
    std::string logFile;
    std::string inputFile;
    std::string gameInputFile;  // its frames count from the game's first frame
    std::string audioOut;
    // The app and its update screen.
    std::string content;
    std::string storage;
    std::string server;
    std::string platform = "editor";
    std::string appVersion;
    std::string deviceModel;
    std::string numberFormat;
    bool verify = false;  // check the stored files against files.txt before the start
    bool fresh = false;   // start from an empty storage folder (its quon/ and preferences removed)
    std::string logLevel = "info";  // the lowest level printed: info, warning or error
    bool logFrames = false;         // each printed line starts with the frame number
    std::string traceFile;          // a frame trace of the run (Trace Event Format JSON)
    std::string watchSource;        // a pack source tree whose changes the running game takes in
    int watchMaxMib = 256;          // a reload is refused while a file of the tree is larger
    double scriptTimeout = 0.0;     // seconds one call into Lua may run before it fails (0: no limit)
    bool noFold = false;            // print repeats of a log entry to stdout too (the --log file has them all)
    std::string crashAt;  // test-only: die at this named point of the update commit
    HostOptions host;
    // Called once the frames are over, before the engine is reset (the demo reads what played).
    std::function<void()> atEnd;
    // The screen in pixels ("WxH") and the screenshots to take ("FRAME:FILE.png", engine frames).
    std::string screen = "720x1280";
    std::vector<std::string> screenshots;
    // Preferences stored before the app starts (the demo hands its game server's address so).
    std::map<std::string, std::string> preferences;
    // The desktop player: a window of --screen's size, its mouse and keys, sound on the speakers.
    bool window = false;
    std::string windowTitle;  // the game's name in the window's title (default: the content's folder)
};

// Adds `quon run`'s options to a subcommand (`quon play` takes them too).
void AddRunOptionsTo(CLI::App& app, RunOptions& options);

// What the run cannot start with, one line each: checked before anything is written. Empty when
// nothing is wrong.
std::string CheckRunOptions(const RunOptions& options);

struct ScreenSize {
    int width = 0, height = 0;
};

// --screen's "WxH"; nothing when it does not parse or is out of range.
std::optional<ScreenSize> ParseScreen(const std::string& text);

struct Screenshot {
    int frame = 0;
    std::string path;
    bool taken = false;
};

// One --screenshot "FRAME:FILE.png"; nothing when it does not parse.
std::optional<Screenshot> ParseScreenshot(const std::string& text);

// A screenshot path must be writable before the run starts: a file that can be created (and is
// removed again) or one that exists and can be written.
bool CanWrite(const std::string& path, std::string& reason);

}  // namespace QuonApp
