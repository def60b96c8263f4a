/*
 * Counts entries by level and text, passes the first m_Shown of each and folds the rest into
 * summary lines. No timer is involved: a summary is emitted when a further repeat arrives after
 * the interval, when the table fills up, or on Flush.
 */
#include "platform/loop/LogFolder.h"

namespace Platform {
namespace {
// Distinct texts remembered at most; beyond it the counts are reported and forgotten.
constexpr size_t kMaxTexts = 4096;
}  // namespace

LogFolder::LogFolder(std::function<double()> clock, Emit emit, size_t shownRepeats, double interval)
    : m_Clock(std::move(clock)), m_Emit(std::move(emit)), m_Shown(shownRepeats), m_Interval(interval) {}

std::string LogFolder::SuppressedLine(size_t n, const std::string& message) {
    const std::string firstLine = message.substr(0, message.find('\n'));
    return "(" + std::to_string(n) + (n == 1 ? " more entry" : " more entries") + " like this one left out) " + firstLine;
}

void LogFolder::Report(LogLevel level, const std::string& message, Seen& seen) {
    if (seen.suppressed == 0) return;
    m_Emit(LogEntry{level, SuppressedLine(seen.suppressed, message)});
    seen.suppressed = 0;
}

void LogFolder::Add(const LogEntry& entry) {
    std::lock_guard lock(m_Mutex);
    if (m_Seen.size() >= kMaxTexts && !m_Seen.count({entry.level, entry.message})) {
        // Counts are reported before the table is cleared, or they would be lost. Forgotten texts
        // then start again as new.
        for (auto& [key, seen] : m_Seen) Report(key.first, key.second, seen);
        m_Seen.clear();
    }
    Seen& seen = m_Seen[{entry.level, entry.message}];
    if (++seen.count <= m_Shown) {
        m_Emit(entry);
        return;
    }
    const double now = m_Clock();
    // With 3 shown, a 1 second interval and an entry every 0.25 s from 0, the fourth at 0.75
    // starts the wait and the one at 1.75 reports 5.
    if (seen.suppressed++ == 0) seen.since = now;
    if (now - seen.since >= m_Interval) Report(entry.level, entry.message, seen);
}

void LogFolder::Flush() {
    std::lock_guard lock(m_Mutex);
    for (auto& [key, seen] : m_Seen) Report(key.first, key.second, seen);
}

}  // namespace Platform
