/*
 * Feeds a LogFolder entries under a clock the test sets by hand and compares the exact lines that
 * reach its sink. Folded holds the clock, the folder and the collected lines, so time passes only
 * when a test writes clock. Counts still held back come out through Flush, which each test calls
 * before comparing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/LogFolder.h"

using namespace Platform;

namespace {

struct Folded {
    double clock = 0.0;
    std::vector<std::string> lines;
    // Both lambdas capture this, so a Folded has to stay where it was built; clock and lines are
    // declared first and so exist before the folder does.
    LogFolder folder{[this] { return clock; },
                     [this](const LogEntry& e) { lines.push_back(std::string(LogLevelName(e.level)) + " " + e.message); }};
    void Add(LogLevel level, const std::string& message) { folder.Add({level, message}); }
};

TEST(LogFolderTest, TheFirstRepeatsPassThenOneLineASecondCountsTheRest) {
    Folded f;
    for (int frame = 0; frame < 120; ++frame) {  // two seconds at 60 frames a second
        f.clock = frame / 60.0;
        f.Add(LogLevel::Error, "attempt to call a nil value\nstack traceback:\n  luaMain.lua:3");
        if (frame % 30 == 0) f.Add(LogLevel::Info, "tick " + std::to_string(frame));
    }
    // The first 3 errors pass, 61 are reported at frame 63, and the remaining 120 - 3 - 61 = 56
    // come out here.
    f.folder.Flush();
    const std::string text = "attempt to call a nil value\nstack traceback:\n  luaMain.lua:3";
    const std::vector<std::string> expected = {
        "error " + text, "info tick 0", "error " + text, "error " + text,
        "info tick 30",
        "info tick 60",
        // frames 3..63 left out: reported when a second has passed since the first of them
        "error (61 more entries like this one left out) attempt to call a nil value",
        "info tick 90",
        "error (56 more entries like this one left out) attempt to call a nil value",
    };
    EXPECT_EQ(f.lines, expected);
}

TEST(LogFolderTest, LevelAndTextTellEntriesApart) {
    Folded f;
    for (int i = 0; i < 5; ++i) {
        f.Add(LogLevel::Warning, "same");
        f.Add(LogLevel::Error, "same");
    }
    // The clock stays at 0, so no second passes and each level's 5 - 3 = 2 held entries appear
    // only at the flush.
    f.folder.Flush();
    EXPECT_EQ(f.lines, (std::vector<std::string>{"warning same", "error same", "warning same", "error same",
                                                 "warning same", "error same",
                                                 "warning (2 more entries like this one left out) same",
                                                 "error (2 more entries like this one left out) same"}));
}

}  // namespace
