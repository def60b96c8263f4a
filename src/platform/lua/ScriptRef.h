// Script table and script function handles: registry references that keep a Lua value alive
// until the last copy of the handle is dropped, and call into the environment that made them.
// A handle whose environment has been disposed tests as empty; calling through it logs an
// error and fails; dropping it never touches the closed state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/LuaBind.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptValue.h"

namespace Platform {

class ScriptRef {
public:
    ScriptRef() = default;
    // References the value at idx of env's stack (nil makes an empty handle).
    ScriptRef(LuaEnvironment& env, int idx);
    // The same from a binding's stack (which may be a coroutine's).
    ScriptRef(lua_State* L, int idx);

    bool IsEmpty() const { return !m_Core || !m_Core->env->IsOpen(); }
    explicit operator bool() const { return !IsEmpty(); }
    void Reset() { m_Core.reset(); }
    const LuaEnvironmentPtr& Env() const;
    // Pushes the value onto its environment's stack (the caller is inside an Entry).
    void Push(lua_State* L) const;
    // The same for a caller that knows L is this handle's live environment (hot paths).
    void PushUnchecked(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_Core->ref); }
    bool operator==(const ScriptRef& other) const;

    // The shared reference as the script value type carries it (nullptr when empty).
    ScriptObjectPtr Object() const { return m_Core; }

protected:
    struct Core : ScriptObject {
        LuaEnvironmentPtr env;
        int ref = -1;
        ~Core() override;
        bool SameAs(const ScriptObject& other) const override;
    };
    explicit ScriptRef(const ScriptObjectPtr& object)
        : m_Core(std::dynamic_pointer_cast<const Core>(object)) {}
    std::shared_ptr<const Core> m_Core;
};

// Results of a call: the call's outcome and the values it returned.
template <class T>
struct ScriptCallResult : LuaResult {
    std::optional<T> value;  // the first result, when it converts to T
};

class ScriptFunction : public ScriptRef {
public:
    using ScriptRef::ScriptRef;
    ScriptFunction() = default;
    explicit ScriptFunction(const ScriptFunctionRef& ref) : ScriptRef(ref.object) {}
    operator ScriptFunctionRef() const { return {Object()}; }

    // Calls with the arguments in order; a failed call logs nothing here (the caller decides).
    template <class... A>
    LuaResult Call(const A&... args) const {
        return Invoke(0, [&]([[maybe_unused]] lua_State* L) { (Lua::Traits<A>::Push(L, args), ...); }, sizeof...(A), nullptr);
    }
    // Calls and reads the first result as R.
    template <class R, class... A>
    ScriptCallResult<R> CallFor(const A&... args) const {
        ScriptCallResult<R> out;
        static_cast<LuaResult&>(out) = Invoke(
            1, [&]([[maybe_unused]] lua_State* L) { (Lua::Traits<A>::Push(L, args), ...); }, sizeof...(A),
            [&](lua_State* L) {
                if (Lua::Traits<R>::Is(L, -1)) out.value = Lua::Traits<R>::Get(L, -1);
            });
        return out;
    }

private:
    friend class ScriptTable;
    template <class PushArgs, class Read>
    LuaResult Invoke(int nresults, PushArgs&& push, int nargs, Read&& read) const;
};

class ScriptTable : public ScriptRef {
public:
    using ScriptRef::ScriptRef;
    ScriptTable() = default;
    explicit ScriptTable(const ScriptTableRef& ref) : ScriptRef(ref.object) {}
    operator ScriptTableRef() const { return {Object()}; }

    // Field read as a typed value (empty when absent or of another type); raw access, so
    // reading never runs script code.
    template <class T>
    std::optional<T> Get(std::string_view key) const;
    ScriptTable Table(std::string_view key) const;
    ScriptFunction Function(std::string_view key) const;
    bool Has(std::string_view key) const;
    // Sets a field (for tests and framework code that hands data to scripts).
    template <class T>
    void Set(std::string_view key, const T& value) const;

    // Calls the table's function `name` with the table first (the contract call form). The
    // function is looked up on every call, since scripts may replace it. A missing function
    // is a failed result.
    template <class... A>
    LuaResult CallMethod(const char* name, const A&... args) const;
    template <class R, class... A>
    ScriptCallResult<R> CallMethodFor(const char* name, const A&... args) const;
    // CallMethod for an owner that keeps this handle alive until the call returns (so the
    // environment too): the environment is not pinned again on every call (per-frame paths).
    template <class... A>
    LuaResult CallMethodHeld(const char* name, const A&... args) const;

    // The global table `name` of env, or an empty handle.
    static ScriptTable Global(LuaEnvironment& env, const char* name);
    static ScriptTable Globals(LuaEnvironment& env);

private:
    // Pin: keep the environment alive across the call, which may drop this handle.
    template <bool Pin, class PushArgs, class Read>
    LuaResult InvokeMethod(const char* name, int nresults, PushArgs&& push, int nargs, Read&& read) const;
    // Pushes the field onto the stack (inside an Entry); false when the handle is empty.
    bool PushField(lua_State* L, std::string_view key) const;
};

namespace Lua {

template <>
struct Traits<ScriptFunction> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || lua_isfunction(L, i); }
    static ScriptFunction Get(lua_State* L, int i);
    static void Push(lua_State* L, const ScriptFunction& v);
};
template <>
struct Traits<ScriptTable> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || lua_istable(L, i); }
    static ScriptTable Get(lua_State* L, int i);
    static void Push(lua_State* L, const ScriptTable& v);
};

// Script values: tables and functions by reference, engine objects by handle. Records and
// vectors are not script values; passing one where a value is carried is an argument error.
template <>
struct Traits<ScriptValue> {
    static bool Is(lua_State* L, int i);
    static ScriptValue Get(lua_State* L, int i);
    static void Push(lua_State* L, const ScriptValue& v);
};
// Value arrays are Lua sequences (1..#t).
template <>
struct Traits<ScriptArray> {
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static ScriptArray Get(lua_State* L, int i);
    static void Push(lua_State* L, const ScriptArray& v);
};
template <>
struct ScriptNameOf<ScriptFunction> {
    static constexpr const char* kName = "function";
};
template <>
struct ScriptNameOf<ScriptTable> {
    static constexpr const char* kName = "table";
};
template <>
struct ScriptNameOf<ScriptValue> {
    static constexpr const char* kName = "any";
};
template <>
struct ScriptNameOf<ScriptArray> {
    static constexpr const char* kName = "sequence";
};

}  // namespace Lua

// ---- templates ----

namespace detail {
void LogEmptyCall(const char* what);
// Prepares a contract call: pushes what goes under the arguments and returns how many values
// that is beyond the function (-1: no such function). A table with a metatable is looked up
// inside the protected call, since its __index may run script code.
int PushMethodCall(lua_State* L, const ScriptTable& table, const char* name);
}

template <class PushArgs, class Read>
LuaResult ScriptFunction::Invoke(int nresults, PushArgs&& push, int nargs, Read&& read) const {
    if (IsEmpty()) {
        detail::LogEmptyCall("a script function");
        return LuaResult::Failure("the script function's environment has been disposed");
    }
    LuaEnvironmentPtr env = m_Core->env;  // the call may drop this handle (and the environment's owner)
    LuaEnvironment::Entry entry(*env);
    lua_State* L = env->RawState();
    StackGuard guard(L);
    Push(L);
    push(L);
    LuaResult r = env->ProtectedCall(nargs, nresults);
    if constexpr (!std::is_same_v<std::decay_t<Read>, std::nullptr_t>)
        if (r) read(L);
    return r;
}

template <class T>
std::optional<T> ScriptTable::Get(std::string_view key) const {
    if (IsEmpty()) return std::nullopt;
    LuaEnvironment::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    PushField(L, key);
    if (lua_isnil(L, -1) || !Lua::Traits<T>::Is(L, -1)) return std::nullopt;
    try {
        return Lua::Traits<T>::Get(L, -1);
    } catch (const LuaError&) {
        return std::nullopt;
    }
}

template <class T>
void ScriptTable::Set(std::string_view key, const T& value) const {
    if (IsEmpty()) return;
    LuaEnvironment::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    Push(L);
    lua_pushlstring(L, key.data(), key.size());
    Lua::Traits<T>::Push(L, value);
    lua_rawset(L, -3);
}

template <bool Pin, class PushArgs, class Read>
LuaResult ScriptTable::InvokeMethod(const char* name, int nresults, PushArgs&& push, int nargs,
                                    Read&& read) const {
    if (IsEmpty()) {
        detail::LogEmptyCall(name);
        return LuaResult::Failure(std::string("cannot call '") + name + "': the environment has been disposed");
    }
    LuaEnvironmentPtr pinned;
    if constexpr (Pin) pinned = m_Core->env;
    LuaEnvironment& env = *m_Core->env;  // alive through pinned, or through the caller holding this handle
    LuaEnvironment::Entry entry(env);
    lua_State* L = env.RawState();
    int top = lua_gettop(L);
    StackGuard guard(L, top);
    lua_pushcfunction(L, LuaTracebackHandler);
    int handler = top + 1;
    int extra = detail::PushMethodCall(L, *this, name);  // function and table, or thunk, table, name
    if (extra < 0) return LuaResult::Failure(std::string("the script table has no function '") + name + "'");
    push(L);
    if constexpr (std::is_same_v<std::decay_t<Read>, std::nullptr_t>) {
        return env.ProtectedCallAt(handler, nargs + extra, nresults);  // no copy of the result
    } else {
        LuaResult r = env.ProtectedCallAt(handler, nargs + extra, nresults);
        if (r) read(L);
        return r;
    }
}

template <class... A>
LuaResult ScriptTable::CallMethod(const char* name, const A&... args) const {
    return InvokeMethod<true>(name, 0, [&]([[maybe_unused]] lua_State* L) { (Lua::Traits<A>::Push(L, args), ...); }, sizeof...(A), nullptr);
}

template <class... A>
LuaResult ScriptTable::CallMethodHeld(const char* name, const A&... args) const {
    return InvokeMethod<false>(name, 0, [&]([[maybe_unused]] lua_State* L) { (Lua::Traits<A>::Push(L, args), ...); }, sizeof...(A), nullptr);
}

template <class R, class... A>
ScriptCallResult<R> ScriptTable::CallMethodFor(const char* name, const A&... args) const {
    ScriptCallResult<R> out;
    static_cast<LuaResult&>(out) = InvokeMethod<true>(
        name, 1, [&]([[maybe_unused]] lua_State* L) { (Lua::Traits<A>::Push(L, args), ...); }, sizeof...(A),
        [&](lua_State* L) {
            if (Lua::Traits<R>::Is(L, -1)) out.value = Lua::Traits<R>::Get(L, -1);
        });
    return out;
}

}  // namespace Platform
