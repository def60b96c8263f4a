// Stops a script that does not return: on an interrupt (a signal such as SIGINT) and, when a
// call time-out is set, when one call into Lua runs longer than it. Both work as the standalone
// Lua interpreter stops a script: a count hook is set on the running state from a signal handler
// on the thread that runs Lua, and the hook raises a script error where the script is, so the
// protected call that entered Lua returns it ("lua/luaMain.lua:12: interrupted by SIGINT") and no
// C++ frame is unwound. The hook stays while the stopped call lasts, so a script's own pcall
// cannot swallow it; it is taken off when the outermost call returns.
//
// An interrupt holds until Reset: every later call into Lua stops at its first instruction, so
// the rest of the frame cannot hang again. A time-out concerns the outermost call that ran too
// long; the next call starts afresh. Code running inside a C function (a long string.rep) is not
// interrupted until it returns to Lua.
//
// The time-out is watched by a thread that polls the running call's start (a few times per
// time-out, at most every 100 ms) and signals the Lua thread (SIGURG) when it is past; the
// Lua thread pays one clock read and two atomic stores per outermost call, only while a time-out
// is set.
#pragma once

#include <string>

struct lua_State;

namespace Platform {

class ScriptWatch {
public:
    // Async-signal-safe; call it from a signal handler. Marks the run interrupted by `signal`
    // and stops the script running now. From a thread other than the one that runs Lua, the
    // signal is passed on to that thread (whose handler then calls this again).
    static void Interrupt(int signal);
    // Async-signal-safe: whether this is the thread that runs Lua (or none has yet).
    static bool OnLuaThread();
    // The signal of the interrupt, 0 when there was none.
    static int InterruptSignal();
    // Where a script was when an interrupt or time-out stopped it ("lua/luaMain.lua:12"),
    // empty when none was stopped inside Lua. Main thread.
    static std::string StoppedAt();
    // Forgets an interrupt and where a script was stopped (at the start of a run).
    static void Reset();

    // A call into Lua longer than this many seconds raises a script error; 0 turns it off.
    static void SetCallTimeout(double seconds);
    static double CallTimeout();

    // Brackets a coroutine's run inside a call (the environment's coroutine.resume does it), so
    // a stop reaches the coroutine that runs: the state that ran before, for Leave.
    static lua_State* EnterCoroutine(lua_State* co);
    static void LeaveCoroutine(lua_State* outer);

    // Brackets every protected call into Lua (LuaEnvironment does it).
    class Call {
    public:
        explicit Call(lua_State* L);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        lua_State* m_L;
        lua_State* m_Outer;
    };
};

}  // namespace Platform
