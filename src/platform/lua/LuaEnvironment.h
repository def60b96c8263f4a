// The script environment: one Lua state with the standard libraries, a module loader hook,
// protected entry points and the exposed classes (LuaBind.h).
//
// Invariants:
// - Every entry from C++ into Lua goes through lua_pcall with a traceback handler and returns a
//   LuaResult; a Lua error never unwinds a C++ frame, and C++ exceptions never cross Lua frames.
// - The environment is shared-owned: script handles keep it alive. Dispose() ends it for
//   everyone (handles then test empty); called during a script call, the state is closed only
//   when the outermost call returns.
// - Only text chunks are run: Lua does not verify binary chunks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct lua_State;

namespace Platform {

// Outcome of a protected call into Lua.
struct LuaResult {
    bool ok = true;
    std::string message;    // the error's text
    std::string traceback;  // "stack traceback:" and the frames, naming the chunks

    explicit operator bool() const { return ok; }
    // message and traceback on two lines, for the log
    std::string Describe() const;
    static LuaResult Failure(std::string message, std::string traceback = {});
};

// A C++ error raised inside an exposed function; reaches the script as a Lua error.
class LuaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saves the stack top and restores it when the scope ends.
class StackGuard {
public:
    explicit StackGuard(lua_State* L);
    // With the top the caller has already read.
    StackGuard(lua_State* L, int top) : m_L(L), m_Top(top) {}
    ~StackGuard();
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;
    void Release() { m_L = nullptr; }  // keep what the scope pushed

private:
    lua_State* m_L;
    int m_Top;
};

class LuaEnvironment;
using LuaEnvironmentPtr = std::shared_ptr<LuaEnvironment>;

class LuaEnvironment : public std::enable_shared_from_this<LuaEnvironment> {
public:
    // Module loader: given the module name, may rename it to the chunk name (used in messages
    // and tracebacks) and returns the chunk's text, or nothing when there is no such module.
    using Loader = std::function<std::optional<std::string>(std::string& chunkName)>;

    // A new state with the standard libraries and every exposed class.
    static LuaEnvironmentPtr Create();
    ~LuaEnvironment();
    LuaEnvironment(const LuaEnvironment&) = delete;
    LuaEnvironment& operator=(const LuaEnvironment&) = delete;

    // The environment a running binding belongs to (nullptr for a state not made here).
    static LuaEnvironment* From(lua_State* L);

    // False once disposed (even while a running call keeps the state open).
    bool IsOpen() const { return m_L != nullptr && !m_Disposed; }
    void Dispose();
    int CallDepth() const { return m_CallDepth; }

    // Installs the loader that `require` consults; the searchers that read the working
    // directory or load native modules are removed, so the loader is the only file source.
    void SetLoader(Loader loader);
    // Chunk names under this folder are shown by the rest of their path in messages and
    // tracebacks ("lua/luaMain.lua:30:"), not cut to Lua's 60 characters of an absolute path.
    void SetChunkFolder(std::string folder) { m_ChunkFolder = std::move(folder); }

    // Runs source text as a chunk named chunkName in the global environment.
    LuaResult RunChunk(std::string_view source, const std::string& chunkName);

    // Runs a required module's chunk again (from the loader) and puts its result into
    // package.loaded[name] as require does. Nothing (nullopt) for a module never required. A
    // chunk that is not found, does not compile or raises leaves package.loaded as it was.
    std::optional<LuaResult> ReloadModule(const std::string& name);

    // Raw state, for bindings and benchmarks; nullptr once disposed.
    lua_State* State() const { return IsOpen() ? m_L : nullptr; }

    // Marks C++ code that works on the stack and may call into Lua. A Dispose() that happens
    // inside closes the state when the outermost Entry ends, so the stack stays valid until then.
    class Entry {
    public:
        explicit Entry(LuaEnvironment& env) : m_Env(env) { ++m_Env.m_CallDepth; }
        ~Entry() {
            if (--m_Env.m_CallDepth == 0 && m_Env.m_Disposed) m_Env.Close();
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        LuaEnvironment& m_Env;
    };

    // Calls the function under its `nargs` arguments on the stack through lua_pcall with the
    // traceback handler. Leaves `nresults` results on success, nothing on failure.
    // Must run inside an Entry.
    LuaResult ProtectedCall(int nargs, int nresults);
    // The same with LuaTracebackHandler already pushed at handlerIndex, below the function
    // (saves moving values on hot paths). The handler stays on the stack.
    LuaResult ProtectedCallAt(int handlerIndex, int nargs, int nresults);
    // The state even while a disposal waits for the outermost Entry (for code inside one).
    lua_State* RawState() const { return m_L; }

private:
    LuaEnvironment();
    void Close();
    static int Searcher(lua_State* L);

    lua_State* m_L = nullptr;
    // The label Lua gives a loaded chunk of this name.
    std::string ChunkLabel(const std::string& chunkName) const;

    Loader m_Loader;
    std::string m_ChunkFolder;
    int m_CallDepth = 0;
    bool m_Disposed = false;
};

// The message handler used by every protected call (message plus traceback).
int LuaTracebackHandler(lua_State* L);

}  // namespace Platform
