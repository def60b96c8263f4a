#include "platform/app/CrashHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace Platform::CrashHandler {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kMaxPath = 4096;

// Two buffers: the handler reads the one published last, so arming never tears a path it reads.
char g_Paths[2][kMaxPath];
std::atomic<int> g_Current{-1};  // index of the armed path, -1 when disarmed
struct sigaction g_Previous[sizeof(kSignals) / sizeof(kSignals[0])];
std::atomic<bool> g_Installed{false};

void WriteAll(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Async-signal-safe: open, write, fsync and close only.
void WriteMarker(const char* what) {
    const int index = g_Current.load();
    if (index < 0) return;
    const int fd = ::open(g_Paths[index], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, what);
    WriteAll(fd, "\n");
    ::fsync(fd);
    ::close(fd);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "signal SIGSEGV";
        case SIGBUS: return "signal SIGBUS";
        case SIGILL: return "signal SIGILL";
        case SIGFPE: return "signal SIGFPE";
        case SIGABRT: return "signal SIGABRT";
    }
    return "signal";
}

void OnSignal(int signal) {
    WriteMarker(SignalName(signal));
    g_Current = -1;  // an abort after an uncaught exception keeps the first marker's reason
    // The handler found at installation (the default, or a sanitizer's) takes the signal now.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal) ::sigaction(signal, &g_Previous[i], nullptr);
    ::raise(signal);
}

[[noreturn]] void OnTerminate() {
    WriteMarker("uncaught exception");
    g_Current = -1;
    std::abort();
}

}  // namespace

void Install() {
    if (g_Installed.exchange(true)) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER | SA_ONSTACK;
        ::sigaction(kSignals[i], &action, &g_Previous[i]);
    }
    std::set_terminate(OnTerminate);
}

void SetMarker(const std::string& path) {
    if (path.empty() || path.size() >= kMaxPath) {
        g_Current = -1;
        return;
    }
    const int next = g_Current.load() == 0 ? 1 : 0;
    std::memcpy(g_Paths[next], path.c_str(), path.size() + 1);
    g_Current = next;
}

bool Armed() { return g_Current.load() >= 0; }

}  // namespace Platform::CrashHandler
