// The error screen of the desktop player: the last script error (an error-level log entry that
// carries a Lua traceback), drawn over the game as the developer needs it: the message, the
// traceback (chunks named by their path inside the resource set) and how often it has repeated.
// The game goes on behind it; Clear() takes it away (a clean reload does).
//
// It listens to the log, which any thread may write; Draw runs on the drawing thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/loop/Log.h"

namespace Platform {

class ErrorScreen {
public:
    ErrorScreen();
    ~ErrorScreen();
    ErrorScreen(const ErrorScreen&) = delete;
    ErrorScreen& operator=(const ErrorScreen&) = delete;

    // True for a log message that is a script error (a message followed by its traceback).
    static bool IsScriptError(const std::string& message);

    bool Shown() const;
    // The error shown ("" when none) and the times it has happened in a row.
    std::string Message() const;
    int Repeats() const;
    void Clear();

    // Draws the screen into the screen framebuffer of the given size; nothing when no error.
    void Draw(int screenWidth, int screenHeight) const;

private:
    void Take(const LogEntry& entry);

    mutable std::mutex m_Mutex;
    std::string m_Message;
    int m_Repeats = 0;
    LogSinkId m_Sink = 0;
};

}  // namespace Platform
