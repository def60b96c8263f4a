// The engine log: three levels, one line per entry, fanned out to sinks.
// Sinks are called on the thread that logs; the log itself is thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

struct LogEntry {
    LogLevel level;
    std::string message;
};

using LogSinkId = int;

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // A sink receives every entry; returns an id for RemoveSink.
    static LogSinkId AddSink(std::function<void(const LogEntry&)> sink);
    static void RemoveSink(LogSinkId id);
    // With no sink installed entries go to stderr, so nothing is lost silently.
    static void RemoveAllSinks();
};

// Collects every entry while alive; tests read exact lines through it.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Messages() const;
    std::vector<std::string> Messages(LogLevel level) const;
    bool Contains(LogLevel level, std::string_view message) const;
    size_t Count(LogLevel level, std::string_view message) const;
    bool Empty() const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<LogEntry> m_Entries;
    LogSinkId m_Sink;
};

}  // namespace Platform
