/*
 * Passes each log entry to the registered sinks, or to stderr when there are none. The sinks live
 * in one process-wide table behind a mutex, and Write works on a copy of it taken under the lock.
 * LogCapture is itself such a sink: it registers on construction, stores entries under its own
 * mutex and unregisters on destruction.
 */
#include "platform/loop/Log.h"

#include <algorithm>
#include <cstdio>

namespace Platform {
namespace {

struct SinkTable {
    std::mutex mutex;
    std::vector<std::pair<LogSinkId, std::function<void(const LogEntry&)>>> sinks;
    LogSinkId nextId = 1;
};

// A local static is built on first use, so code that logs during static initialization finds the
// table ready.
SinkTable& Sinks() {
    static SinkTable table;
    return table;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "info";
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
    LogEntry entry{level, std::string(message)};
    // Copy the sinks so a sink may add or remove sinks without deadlocking.
    decltype(SinkTable::sinks) sinks;
    {
        // The lock covers just the copy. Sinks therefore run unlocked, in the order they were
        // added, and one removed after the copy still receives this entry.
        std::lock_guard lock(Sinks().mutex);
        sinks = Sinks().sinks;
    }
    if (sinks.empty()) {
        std::fprintf(stderr, "%s %s\n", LogLevelName(level), entry.message.c_str());
        return;
    }
    for (auto& [id, sink] : sinks) sink(entry);
}

LogSinkId Log::AddSink(std::function<void(const LogEntry&)> sink) {
    std::lock_guard lock(Sinks().mutex);
    // Ids count up from 1 and are not reused, so removing an old id twice cannot hit a newer sink.
    LogSinkId id = Sinks().nextId++;
    Sinks().sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::RemoveSink(LogSinkId id) {
    std::lock_guard lock(Sinks().mutex);
    auto& sinks = Sinks().sinks;
    sinks.erase(std::remove_if(sinks.begin(), sinks.end(), [id](auto& s) { return s.first == id; }),
                sinks.end());
}

void Log::RemoveAllSinks() {
    std::lock_guard lock(Sinks().mutex);
    Sinks().sinks.clear();
}

LogCapture::LogCapture() {
    // The sink holds this object's address, which is why a capture cannot be copied. It needs its
    // own lock because entries arrive on whichever thread logs.
    m_Sink = Log::AddSink([this](const LogEntry& entry) {
        std::lock_guard lock(m_Mutex);
        m_Entries.push_back(entry);
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(m_Sink); }

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(m_Mutex);
    return m_Entries;
}

std::vector<std::string> LogCapture::Messages() const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> out;
    for (auto& e : m_Entries) out.push_back(e.message);
    return out;
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> out;
    for (auto& e : m_Entries)
        if (e.level == level) out.push_back(e.message);
    return out;
}

// Matches the whole text, not a part of it: after "disk full" is logged, asking for "disk" gives
// false.
bool LogCapture::Contains(LogLevel level, std::string_view message) const {
    return Count(level, message) > 0;
}

size_t LogCapture::Count(LogLevel level, std::string_view message) const {
    std::lock_guard lock(m_Mutex);
    return std::count_if(m_Entries.begin(), m_Entries.end(),
                         [&](const LogEntry& e) { return e.level == level && e.message == message; });
}

bool LogCapture::Empty() const {
    std::lock_guard lock(m_Mutex);
    return m_Entries.empty();
}

void LogCapture::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Entries.clear();
}

}  // namespace Platform
