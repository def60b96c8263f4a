#include "platform/lua/ScriptWatch.h"

#include <lua.hpp>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Platform {
namespace {

// The innermost state inside a protected call, read by signal handlers.
std::atomic<lua_State*> g_Running{nullptr};
std::atomic<int> g_Signal{0};
// The thread that runs Lua (the last one to enter a call from outside Lua).
std::atomic<bool> g_HaveLuaThread{false};
pthread_t g_LuaThread;
int g_Depth = 0;  // protected calls on the stack; Lua thread only
std::string g_StoppedAt;  // Lua thread only
uint64_t g_ReportedSerial = 0;

// The time-out: the outermost call's serial and start, and the serial found too long.
std::atomic<double> g_Timeout{0.0};
std::atomic<uint64_t> g_CallSerial{0};
std::atomic<int64_t> g_CallStart{0};  // steady-clock nanoseconds; 0 while no call runs
std::atomic<uint64_t> g_TimedOut{0};

std::mutex g_WatchMutex;
std::condition_variable g_WatchWake;
bool g_WatchStop = false;

// Stopped and joined at exit too, so a program that ends with a time-out set ends cleanly.
struct Watcher {
    std::thread thread;
    void Stop() {
        {
            std::lock_guard lock(g_WatchMutex);
            g_WatchStop = true;
        }
        g_WatchWake.notify_all();
        if (thread.joinable()) thread.join();
    }
    ~Watcher() { Stop(); }
} g_Watcher;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TimedOut() { return g_Depth > 0 && g_TimedOut.load() != 0 && g_TimedOut.load() == g_CallSerial.load(); }
bool StopWanted() { return g_Signal.load() != 0 || TimedOut(); }

void PushStopMessage(lua_State* L, int signal) {
    lua_Debug here{};
    std::string where;
    if (lua_getstack(L, 0, &here) && lua_getinfo(L, "Sl", &here) && here.currentline > 0)
        where = std::string(here.short_src) + ":" + std::to_string(here.currentline);
    std::string message;
    if (signal) {
        const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : nullptr;
        message = name ? std::string("interrupted by ") + name : "interrupted by signal " + std::to_string(signal);
        if (g_StoppedAt.empty()) g_StoppedAt = where;
    } else {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", g_Timeout.load());
        message = std::string("the call into Lua ran longer than its time-out of ") + seconds + " s";
        if (g_ReportedSerial != g_CallSerial.load()) {
            g_ReportedSerial = g_CallSerial.load();
            g_StoppedAt = where;
        }
    }
    if (!where.empty()) message = where + ": " + message;
    lua_pushlstring(L, message.data(), message.size());
}

// Raises the stop where the script is. The strings are gone before lua_error jumps.
void StopHook(lua_State* L, lua_Debug*) {
    const int signal = g_Signal.load();
    if (!signal && !TimedOut()) {
        lua_sethook(L, nullptr, 0, 0);  // a late signal after the call had returned
        return;
    }
    PushStopMessage(L, signal);
    lua_error(L);
}

// Set by the hook's installers (a handler on the Lua thread included), so a call that ends
// looks at the state's hook only when one may be there.
std::atomic<bool> g_HookSet{false};

void SetStopHook(lua_State* L) {
    g_HookSet.store(true, std::memory_order_relaxed);
    lua_sethook(L, StopHook, LUA_MASKCOUNT, 1);
}

bool OnLuaThread() { return !g_HaveLuaThread.load() || pthread_equal(pthread_self(), g_LuaThread); }

// The watcher's signal: on the Lua thread, the hook goes onto the running state. A classic
// signal whose default is to be ignored (nothing here asks for out-of-band socket data), so a
// stray one does no harm and emulators of other architectures pass it on as it is.
const int kTimeoutSignal = SIGURG;

void OnTimeoutSignal(int) {
    if (!OnLuaThread()) {
        pthread_kill(g_LuaThread, kTimeoutSignal);
        return;
    }
    if (lua_State* L = g_Running.load(); L && g_TimedOut.load() == g_CallSerial.load()) SetStopHook(L);
}

void Watch() {
    std::unique_lock lock(g_WatchMutex);
    while (!g_WatchStop) {
        const double timeout = g_Timeout.load();
        const double poll = std::min(0.1, std::max(0.005, timeout / 5));
        g_WatchWake.wait_for(lock, std::chrono::duration<double>(poll));
        if (g_WatchStop || timeout <= 0) continue;
        const int64_t start = g_CallStart.load();
        const uint64_t serial = g_CallSerial.load();
        if (!start || g_CallStart.load() != start || g_TimedOut.load() == serial) continue;
        if (double(NowNs() - start) * 1e-9 <= timeout) continue;
        g_TimedOut = serial;
        if (g_HaveLuaThread.load()) pthread_kill(g_LuaThread, kTimeoutSignal);
    }
}

}  // namespace

void ScriptWatch::Interrupt(int signal) {
    if (!OnLuaThread()) {
        pthread_kill(g_LuaThread, signal);
        return;
    }
    g_Signal = signal;
    if (lua_State* L = g_Running.load()) SetStopHook(L);
}

bool ScriptWatch::OnLuaThread() { return Platform::OnLuaThread(); }

int ScriptWatch::InterruptSignal() { return g_Signal.load(); }
std::string ScriptWatch::StoppedAt() { return g_StoppedAt; }

void ScriptWatch::Reset() {
    g_Signal = 0;
    g_StoppedAt.clear();
}

void ScriptWatch::SetCallTimeout(double seconds) {
    if (!(seconds > 0)) {
        g_Watcher.Stop();
        g_Timeout = 0.0;
        return;
    }
    {
        std::lock_guard lock(g_WatchMutex);
        g_Timeout = seconds;
        g_WatchStop = false;
    }
    g_WatchWake.notify_all();
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnTimeoutSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(kTimeoutSignal, &action, nullptr) == 0;
    }();
    (void)installed;
    if (!g_Watcher.thread.joinable()) g_Watcher.thread = std::thread(Watch);
}

double ScriptWatch::CallTimeout() { return g_Timeout.load(); }

lua_State* ScriptWatch::EnterCoroutine(lua_State* co) {
    lua_State* outer = g_Running.load(std::memory_order_relaxed);
    g_Running.store(co, std::memory_order_relaxed);
    if (StopWanted()) SetStopHook(co);
    return outer;
}

void ScriptWatch::LeaveCoroutine(lua_State* outer) {
    g_Running.store(outer, std::memory_order_relaxed);
    if (outer && StopWanted()) SetStopHook(outer);
}

// Every protected call passes here, so the common case (no time-out, no interrupt) costs a few
// plain loads and stores: the handlers that read these run on this same thread (relaxed order
// suffices), and only the watcher thread needs the time-out's release stores.
ScriptWatch::Call::Call(lua_State* L) : m_L(L), m_Outer(g_Running.load(std::memory_order_relaxed)) {
    if (g_Depth++ == 0) {
        if (!g_HaveLuaThread.load(std::memory_order_relaxed) || !pthread_equal(g_LuaThread, pthread_self())) {
            g_LuaThread = pthread_self();
            g_HaveLuaThread = true;
        }
        if (g_Timeout.load(std::memory_order_relaxed) > 0) {
            g_CallSerial.fetch_add(1, std::memory_order_release);
            g_CallStart.store(NowNs(), std::memory_order_release);
        }
    }
    g_Running.store(L, std::memory_order_relaxed);
    if (g_Signal.load(std::memory_order_relaxed)) SetStopHook(L);  // interrupted: nothing runs any more
}

ScriptWatch::Call::~Call() {
    if (--g_Depth == 0) {
        if (g_CallStart.load(std::memory_order_relaxed) != 0) g_CallStart.store(0, std::memory_order_release);
        if (g_HookSet.load(std::memory_order_relaxed) && !g_Signal.load()) {
            if (lua_gethook(m_L) == StopHook) lua_sethook(m_L, nullptr, 0, 0);
            g_HookSet.store(false, std::memory_order_relaxed);
        }
    }
    g_Running.store(m_Outer, std::memory_order_relaxed);
    if (m_Outer && m_Outer != m_L && StopWanted()) SetStopHook(m_Outer);
}

}  // namespace Platform
