// What `quon run` prints: the engine log and the run's own lines (the update screen's states,
// popups, input clicks, why the game did not start), one stream written line by line as it
// happens, on a terminal, a pipe or a file alike (main() makes stdout line-buffered). stdout
// folds repeats of one entry (the first three, then one line a second counting the rest) unless
// told not to; the --log file holds every entry unfolded and every line stdout has, in the same
// order.
#pragma once

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "platform/loop/Log.h"
#include "platform/loop/LogFolder.h"

namespace QuonApp {

class UpdateScreenView;

class RunLog {
public:
    // The game clock and the number of the frame that runs, for the line prefix and the
    // folder's clock (the printer may be called on any thread).
    static std::atomic<double> s_GameClock;
    static std::atomic<int> s_Frame;

    // Throws std::runtime_error when the file cannot be opened.
    RunLog(const std::string& path, Platform::LogLevel lowest, bool withFrames, bool fold);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // A line of the run's own, to stdout and the file.
    void Line(const std::string& text);
    // A line for the file alone (what a terminal shows in place instead).
    void FileLine(const std::string& text);

    void SetView(UpdateScreenView* view);

private:
    void Entry(const Platform::LogEntry& entry);
    void ToStdout(const std::string& line);
    void ToFile(const std::string& line);
    std::string Prefix() const;

    std::recursive_mutex m_Mutex;  // one line at a time, from any thread
    std::ofstream m_File;
    std::optional<Platform::LogFolder> m_Folder;
    Platform::LogLevel m_Lowest;
    bool m_WithFrames;
    Platform::LogSinkId m_Sink = 0;
    UpdateScreenView* m_View = nullptr;
};

}  // namespace QuonApp
