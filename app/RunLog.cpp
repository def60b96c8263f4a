/*
 * Sends engine log entries and the run's own lines to stdout and an optional log file. Entries
 * arrive through a sink on Platform::Log, Line and FileLine bring the rest, and one mutex keeps
 * both outputs in the same order. With folding on, the folder decides which entries reach stdout,
 * while the file gets each one first.
 */
#include "RunLog.h"

#include <cstdio>
#include <stdexcept>

#include "UpdateScreenView.h"

namespace QuonApp {

std::atomic<double> RunLog::s_GameClock{0.0};
std::atomic<int> RunLog::s_Frame{0};

RunLog::RunLog(const std::string& path, Platform::LogLevel lowest, bool withFrames, bool fold)
    : m_Lowest(lowest), m_WithFrames(withFrames) {
    if (!path.empty()) {
        m_File.open(path, std::ios::out | std::ios::trunc);
        if (!m_File) throw std::runtime_error("cannot open the log file " + path);
    }
    if (fold)
        m_Folder.emplace([] { return s_GameClock.load(); },
                         [this](const Platform::LogEntry& e) { ToStdout(Platform::LogLevelName(e.level) + (" " + e.message)); });
    m_Sink = Platform::Log::AddSink([this](const Platform::LogEntry& entry) {
        if (entry.level >= m_Lowest) Entry(entry);
    });
}

RunLog::~RunLog() {
    Platform::Log::RemoveSink(m_Sink);
    // The sink goes first so no new entry arrives while the folder flushes what it still holds
    // back.
    std::lock_guard lock(m_Mutex);
    if (m_Folder) m_Folder->Flush();
    std::fflush(stdout);
}

void RunLog::SetView(UpdateScreenView* view) {
    std::lock_guard lock(m_Mutex);
    m_View = view;
}

std::string RunLog::Prefix() const { return m_WithFrames ? std::to_string(s_Frame.load()) + " " : ""; }

void RunLog::Entry(const Platform::LogEntry& entry) {
    std::lock_guard lock(m_Mutex);
    const std::string line = Platform::LogLevelName(entry.level) + (" " + entry.message);
    ToFile(line);
    if (m_Folder)
        m_Folder->Add(entry);  // emits through ToStdout, under the same lock
    else
        ToStdout(line);
}

void RunLog::Line(const std::string& text) {
    std::lock_guard lock(m_Mutex);
    ToFile(text);
    ToStdout(text);
}

void RunLog::FileLine(const std::string& text) {
    std::lock_guard lock(m_Mutex);
    ToFile(text);
}

void RunLog::ToStdout(const std::string& line) {
    // Entry, Line and the destructor already hold this lock when they get here, so the mutex has
    // to be recursive.
    std::lock_guard lock(m_Mutex);
    if (m_View) m_View->BeforeLogLine();
    const std::string text = Prefix() + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (m_View) m_View->AfterLogLine();
}

// Takes no lock itself: callers must hold m_Mutex.
void RunLog::ToFile(const std::string& line) {
    if (m_File.is_open()) m_File << Prefix() << line << '\n' << std::flush;
}

}  // namespace QuonApp
