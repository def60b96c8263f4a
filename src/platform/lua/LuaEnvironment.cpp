/*
 * Owns one Lua state and routes script execution through lua_pcall. Create opens the libraries,
 * replaces some of their functions and then installs the exposed classes; chunks run later through
 * RunChunk, ReloadModule or `require`, which reaches the stored loader through Searcher.
 * ProtectedCall and ProtectedCallAt turn a raised error into a LuaResult with message and
 * traceback apart. The call depth, counted by Entry, and the disposed flag together decide when
 * the state may close, so code using the stack holds an Entry first.
 */
#include "platform/lua/LuaEnvironment.h"

#include <utility>

#include <lua.hpp>

#include <cstring>

#include "platform/loop/Assert.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaBind.h"
#include "platform/lua/ScriptWatch.h"

namespace Platform {
namespace {

// luaL_traceback writes this mark between the message and the frames; ProtectedCallAt splits the
// text there.
constexpr const char* kTracebackMark = "\nstack traceback:";

// print writes one info line: the arguments as tostring shows them, tab-separated.
int LuaPrint(lua_State* L) {
    // Read before the buffer is set up, because luaL_Buffer may keep values of its own on the
    // stack and would change the count.
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    Log::Info(std::string_view(text, len));
    return 0;
}

// coroutine.resume with the coroutine it runs known to ScriptWatch, so an interrupt or a time-out
// stops a loop inside a coroutine too. The library's resume (upvalue 1) raises only for an
// argument that is no coroutine, which goes to it untracked, so the bracket is never skipped.
int TrackedResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    // The library's function goes under the arguments, as lua_call expects: for resume(co, a, b)
    // the stack is then 4 high, and gettop - 1 passes 3 arguments. After the call only the results
    // are left, so gettop is also the number to return.
    lua_insert(L, 1);
    if (!co) {
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    lua_State* outer = ScriptWatch::EnterCoroutine(co);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    ScriptWatch::LeaveCoroutine(outer);
    return lua_gettop(L);
}

// coroutine.wrap over the tracked resume, raising the coroutine's error where the wrapped
// function was called, as the library's wrap does.
constexpr const char* kTrackedWrap = R"(
local create, resume, pack, unpack = coroutine.create, coroutine.resume, table.pack, table.unpack
coroutine.wrap = function(f)
  local co = create(f)
  return function(...)
    local r = pack(resume(co, ...))
    if r[1] then return unpack(r, 2, r.n) end
    error(r[2], type(r[2]) == 'string' and 2 or 0)
  end
end
)";

// load, loadfile and dofile accept text only, like the module loader.
constexpr const char* kTextOnly = R"(
local load, loadfile = load, loadfile
_G.load = function(chunk, name, mode, env) return load(chunk, name, "t", env) end
_G.loadfile = function(name, mode, env) return loadfile(name, "t", env) end
_G.dofile = function(name)
  local f, err = loadfile(name, "t")
  if not f then error(err, 2) end
  return f()
end
)";

}  // namespace

std::string LuaResult::Describe() const {
    // A successful result describes itself as empty text, and a failure without a traceback (a
    // chunk that did not compile, for example) as the message alone.
    if (ok) return {};
    return traceback.empty() ? message : message + "\n" + traceback;
}

LuaResult LuaResult::Failure(std::string message, std::string traceback) {
    LuaResult r;
    r.ok = false;
    r.message = std::move(message);
    r.traceback = std::move(traceback);
    return r;
}

// A null state is accepted and makes the guard do nothing.
StackGuard::StackGuard(lua_State* L) : m_L(L), m_Top(L ? lua_gettop(L) : 0) {}
StackGuard::~StackGuard() {
    if (m_L) lua_settop(m_L, m_Top);
}

int LuaTracebackHandler(lua_State* L) {
    // Null for an error value that is neither string nor number, such as a table; luaL_tolstring
    // then makes text of it, honouring __tostring. Level 1 below starts the traceback at the
    // function that raised, leaving this handler out.
    const char* msg = lua_tostring(L, 1);
    if (!msg) msg = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, msg, 1);
    return 1;
}

namespace {
// Downloaded scripts must not start processes or end the app.
void RemoveProcessControl(lua_State* L) {
    // Needs the libraries to be open already. Setting a field to nil removes it, so a script
    // calling one of these gets an ordinary Lua error.
    const std::pair<const char*, const char*> removed[] = {{"os", "execute"}, {"os", "exit"}, {"io", "popen"}};
    for (const auto& [lib, name] : removed) {
        lua_getglobal(L, lib);
        lua_pushnil(L);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
}
}  // namespace

LuaEnvironment::LuaEnvironment() {
    m_L = luaL_newstate();
    // Thrown before anything is owned: the destructor does not run for an object whose constructor
    // throws. Once the state exists, its extra space holds the environment's address, and Lua
    // copies that space into each new coroutine, so From works on a coroutine's stack as well.
    if (!m_L) throw std::runtime_error("cannot create a Lua state: out of memory");
    *static_cast<LuaEnvironment**>(lua_getextraspace(m_L)) = this;
}

LuaEnvironmentPtr LuaEnvironment::Create() {
    // The constructor is private, so make_shared cannot reach it. The environment must belong to a
    // shared_ptr before scripts run, since ScriptRef calls shared_from_this on it.
    LuaEnvironmentPtr env(new LuaEnvironment());
    lua_State* L = env->m_L;
    Entry entry(*env);
    // The library setup runs as a Lua function under ProtectedCall, because an error raised
    // outside a protected call, even for lack of memory, would make Lua abort the program.
    lua_pushcfunction(L, [](lua_State* S) {
        luaL_openlibs(S);
        lua_pushcfunction(S, LuaPrint);
        lua_setglobal(S, "print");
        RemoveProcessControl(S);
        lua_getglobal(S, "coroutine");
        lua_getfield(S, -1, "resume");
        // The library's resume becomes upvalue 1 of the replacement, where TrackedResume looks for
        // it.
        lua_pushcclosure(S, TrackedResume, 1);
        lua_setfield(S, -2, "resume");
        lua_pop(S, 1);
        // No native modules, no file searchers until SetLoader installs ours.
        lua_getglobal(S, "package");
        lua_pushnil(S);
        lua_setfield(S, -2, "loadlib");
        lua_pushliteral(S, "");
        lua_setfield(S, -2, "cpath");
        lua_pushliteral(S, "");
        lua_setfield(S, -2, "path");
        lua_getfield(S, -1, "searchers");
        // Slot 1, the package.preload searcher, stays. Going downwards (4, 3, 2 with the standard
        // four) keeps the table a sequence without holes at every step.
        for (lua_Integer i = luaL_len(S, -1); i >= 2; --i) {
            lua_pushnil(S);
            lua_rawseti(S, -2, i);
        }
        return 0;
    });
    LuaResult setup = [&] {
        Entry entry(*env);
        return env->ProtectedCall(0, 0);
    }();
    if (setup) setup = env->RunChunk(kTextOnly, "=quon");
    // Must come after the replacement of coroutine.resume above: the chunk captures resume in a
    // local when it runs, and would otherwise wrap the untracked one.
    if (setup) setup = env->RunChunk(kTrackedWrap, "=quon");
    if (setup) setup = Lua::InstallClasses(*env);
    if (!setup) throw std::runtime_error("cannot set up the Lua environment: " + setup.Describe());
    return env;
}

LuaEnvironment* LuaEnvironment::From(lua_State* L) { return *static_cast<LuaEnvironment**>(lua_getextraspace(L)); }

LuaEnvironment::~LuaEnvironment() { Close(); }

// Reached from Dispose, from the end of the outermost Entry and from the destructor; whichever
// comes second finds m_L null and returns.
void LuaEnvironment::Close() {
    if (!m_L) return;
    lua_State* L = m_L;
    m_L = nullptr;  // handles released while the state closes must not touch it
    m_Disposed = true;
    lua_close(L);
}

void LuaEnvironment::Dispose() {
    // From here IsOpen is false and State() gives null, while RawState still serves the calls in
    // progress. A script that disposes its own environment at depth 1 only sets the flag; the
    // Entry that brings the depth to 0 closes the state.
    m_Disposed = true;
    if (m_CallDepth == 0) Close();
}

LuaResult LuaEnvironment::ProtectedCall(int nargs, int nresults) {
    lua_State* L = m_L;
    // With 5 values on the stack and 2 arguments the function is at 3; the handler takes index 3
    // and the function moves to 4. Removing the handler afterwards lets the results start at 3,
    // where the function was.
    int base = lua_gettop(L) - nargs;  // index of the function
    lua_pushcfunction(L, LuaTracebackHandler);
    lua_insert(L, base);
    LuaResult r = ProtectedCallAt(base, nargs, nresults);
    lua_remove(L, base);
    return r;
}

LuaResult LuaEnvironment::ProtectedCallAt(int handlerIndex, int nargs, int nresults) {
    QUON_ASSERT(m_CallDepth > 0, "a call into Lua outside a LuaEnvironment::Entry");
    QUON_ASSERT(MainThread::IsCurrent(), "Lua runs on the main thread only");
    lua_State* L = m_L;
    {
        ScriptWatch::Call watched(L);
        if (lua_pcall(L, nargs, nresults, handlerIndex) == LUA_OK) return {};
    }
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    // Copied before the pop, since Lua may collect the string once it leaves the stack.
    std::string all = text ? std::string(text, len) : std::string("(error object is not a string)");
    lua_pop(L, 1);
    size_t mark = all.find(kTracebackMark);
    // No mark means the handler added no traceback, as with a memory error, for which Lua does not
    // call it.
    if (mark == std::string::npos) return LuaResult::Failure(std::move(all));
    // Skips just the newline: "a.lua:1: boom\nstack traceback:..." gives the message "a.lua:1:
    // boom" and a traceback beginning with "stack traceback:".
    return LuaResult::Failure(all.substr(0, mark), all.substr(mark + 1));
}

LuaResult LuaEnvironment::RunChunk(std::string_view source, const std::string& chunkName) {
    if (!IsOpen()) return LuaResult::Failure("the Lua environment has been disposed");
    // Declared before the guard so that it is destroyed after it: the stack is restored first, and
    // only then may a pending disposal close the state. The other methods holding both keep this
    // order.
    Entry entry(*this);
    lua_State* L = m_L;
    StackGuard guard(L);
    if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
        std::string message = lua_tostring(L, -1);
        return LuaResult::Failure(std::move(message));
    }
    return ProtectedCall(0, 0);
}

std::optional<LuaResult> LuaEnvironment::ReloadModule(const std::string& name) {
    if (!IsOpen()) return LuaResult::Failure("the Lua environment has been disposed");
    Entry entry(*this);
    lua_State* L = m_L;
    StackGuard guard(L);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    const int loaded = lua_gettop(L);
    // The early returns leave values on the stack and rely on the guard to drop them.
    if (lua_getfield(L, loaded, name.c_str()) == LUA_TNIL) return std::nullopt;
    lua_pop(L, 1);
    // The loader may rewrite its argument, so it gets a copy; `name` stays the key in
    // package.loaded.
    std::string chunkName = name;
    const std::optional<std::string> text = m_Loader ? m_Loader(chunkName) : std::nullopt;
    if (!text) return LuaResult::Failure("no file '" + chunkName + "'");
    const std::string label = ChunkLabel(chunkName);
    if (luaL_loadbufferx(L, text->data(), text->size(), label.c_str(), "t") != LUA_OK)
        return LuaResult::Failure(lua_tostring(L, -1));
    // The chunk gets what require hands a loaded chunk: the module name and the chunk name.
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlstring(L, chunkName.data(), chunkName.size());
    LuaResult ran = ProtectedCall(2, 1);
    if (!ran) return ran;
    // As require does: a chunk returning nothing leaves what it stored itself there, or true.
    if (!lua_isnil(L, -1)) {
        lua_setfield(L, loaded, name.c_str());
    } else if (lua_getfield(L, loaded, name.c_str()) == LUA_TNIL) {
        // The module had an entry when the reload began, so this is reached only if that entry has
        // gone since, for instance because the chunk cleared it. Otherwise a chunk returning
        // nothing keeps the earlier value.
        lua_pushboolean(L, 1);
        lua_setfield(L, loaded, name.c_str());
    }
    return ran;
}

std::string LuaEnvironment::ChunkLabel(const std::string& chunkName) const {
    // The "@" tells Lua the name is a file. With the folder "/data/", "/data/lua/a.lua" becomes
    // "@lua/a.lua". The folder should carry its trailing separator, as the comparison is plain
    // text. A name equal to the folder is kept whole, so the label is never a bare "@".
    if (!m_ChunkFolder.empty() && chunkName.size() > m_ChunkFolder.size() && chunkName.starts_with(m_ChunkFolder))
        return "@" + chunkName.substr(m_ChunkFolder.size());
    return "@" + chunkName;
}

void LuaEnvironment::SetLoader(Loader loader) {
    // Searcher and ReloadModule read m_Loader at each use, so a later call simply replaces the
    // loader.
    m_Loader = std::move(loader);
    if (!IsOpen()) return;
    lua_State* L = m_L;
    StackGuard guard(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_pushcfunction(L, &LuaEnvironment::Searcher);
    // Slot 2 comes right after package.preload, so preloaded modules win over the loader.
    lua_rawseti(L, -2, 2);
}

int LuaEnvironment::Searcher(lua_State* L) {
    // 0: found (loader and chunk name pushed), 1: not found (message pushed), 2: error (pushed).
    int outcome = 2;
    {
        try {
            LuaEnvironment* env = From(L);
            const char* module = lua_tostring(L, 1);
            std::string chunkName = module ? module : "";
            std::optional<std::string> text;
            if (env && env->m_Loader) text = env->m_Loader(chunkName);
            if (!text) {
                lua_pushfstring(L, "no file '%s'", chunkName.c_str());
                outcome = 1;
            } else {
                std::string label = env->ChunkLabel(chunkName);
                if (luaL_loadbufferx(L, text->data(), text->size(), label.c_str(), "t") == LUA_OK) {
                    // The chunk name lies above the compiled function; `require` takes the pair as
                    // the loader and its extra argument.
                    lua_pushlstring(L, chunkName.data(), chunkName.size());
                    outcome = 0;
                } else {
                    lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s",
                                    module ? module : "?", chunkName.c_str(), lua_tostring(L, -1));
                }
            }
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
        } catch (...) {
            lua_pushliteral(L, "unknown C++ error in the module loader");
        }
    }
    // Raised only here, after the block has ended: lua_error may leave by longjmp, which would
    // skip the destructors of the strings above.
    if (outcome == 2) return lua_error(L);
    return outcome == 0 ? 2 : 1;
}

}  // namespace Platform
