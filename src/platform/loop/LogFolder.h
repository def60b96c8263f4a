// Folds repeats of one log entry for a reader of the log (a terminal, a log file): the first
// few entries of a given level and text pass, later ones are counted, and once a second of
// the given clock one line says how many were left out. A game that fails the same way every
// frame then writes a few lines a second instead of filling the disk. Sinks that need every
// entry (the test capture) are not behind a folder.
//
// Thread-safe; emit is called on the logging thread, under the folder's lock.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/loop/Log.h"

namespace Platform {

class LogFolder {
public:
    using Emit = std::function<void(const LogEntry&)>;

    // clock: seconds, non-decreasing (the run passes its game clock, so an unpaced run folds
    // the same way on any machine).
    LogFolder(std::function<double()> clock, Emit emit, size_t shownRepeats = 3, double interval = 1.0);

    void Add(const LogEntry& entry);
    // Reports every count not yet reported (at the end of a run).
    void Flush();

    // The line that reports n left-out repeats of message.
    static std::string SuppressedLine(size_t n, const std::string& message);

private:
    struct Seen {
        size_t count = 0;       // entries of this text so far
        size_t suppressed = 0;  // left out since the last report
        double since = 0.0;     // clock at the first of those
    };
    void Report(LogLevel level, const std::string& message, Seen& seen);

    std::function<double()> m_Clock;
    Emit m_Emit;
    size_t m_Shown;
    double m_Interval;
    std::mutex m_Mutex;
    std::map<std::pair<LogLevel, std::string>, Seen> m_Seen;
};

}  // namespace Platform
