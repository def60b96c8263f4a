#include "platform/lua/ScriptRef.h"

#include "platform/loop/Log.h"

namespace Platform {

ScriptRef::ScriptRef(LuaEnv& env, int idx) : ScriptRef(env.RawState(), idx) {}

ScriptRef::ScriptRef(lua_State* L, int idx) {
    LuaEnv* env = L ? LuaEnv::From(L) : nullptr;
    if (!env || lua_isnoneornil(L, idx)) return;
    lua_pushvalue(L, idx);
    m_Core = std::make_shared<Core>();
    m_Core->env = env->shared_from_this();
    m_Core->ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

ScriptRef::Core::~Core() {
    // A closed (or closing) state is never touched; its registry went with it.
    if (env && env->IsOpen()) luaL_unref(env->RawState(), LUA_REGISTRYINDEX, ref);
}

const LuaEnvPtr& ScriptRef::Env() const {
    static const LuaEnvPtr none;
    return m_Core ? m_Core->env : none;
}

void ScriptRef::Push(lua_State* L) const {
    if (m_Core && LuaEnv::From(L) == m_Core->env.get())
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Core->ref);
    else
        lua_pushnil(L);  // another environment's value does not exist here
}

bool ScriptRef::operator==(const ScriptRef& other) const {
    if (m_Core == other.m_Core) return true;
    if (IsEmpty() || other.IsEmpty() || m_Core->env != other.m_Core->env) return false;
    LuaEnv::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    Push(L);
    other.Push(L);
    return lua_rawequal(L, -1, -2);
}

namespace detail {

void LogEmptyCall(const char* what) {
    Log::Error(std::string("Lua call through a handle whose environment has been disposed: ") + what);
}

namespace {
// Runs inside the protected call: table, name, args... -> the function's results.
int MethodThunk(lua_State* L) {
    const char* name = lua_tostring(L, 2);
    if (lua_getfield(L, 1, name) != LUA_TFUNCTION)
        return luaL_error(L, "the script table has no function '%s'", name);
    lua_insert(L, 1);  // function, table, name, args...
    lua_remove(L, 3);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
}  // namespace

int PushMethodCall(lua_State* L, const ScriptTable& table, const char* name) {
    table.Push(L);
    if (!lua_istable(L, -1)) return -1;
    if (!lua_getmetatable(L, -1)) {
        if (lua_getfield(L, -1, name) != LUA_TFUNCTION) return -1;  // raw table: no metamethod runs
        lua_insert(L, -2);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, MethodThunk);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    return 2;
}

}  // namespace detail

bool ScriptTable::PushField(lua_State* L, std::string_view key) const {
    Push(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return false;
    }
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return true;
}

ScriptTable ScriptTable::Table(std::string_view key) const {
    if (IsEmpty()) return {};
    LuaEnv::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    PushField(L, key);
    return lua_istable(L, -1) ? ScriptTable(*m_Core->env, -1) : ScriptTable();
}

ScriptFunction ScriptTable::Function(std::string_view key) const {
    if (IsEmpty()) return {};
    LuaEnv::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    PushField(L, key);
    return lua_isfunction(L, -1) ? ScriptFunction(*m_Core->env, -1) : ScriptFunction();
}

bool ScriptTable::Has(std::string_view key) const {
    if (IsEmpty()) return false;
    LuaEnv::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    PushField(L, key);
    return !lua_isnil(L, -1);
}

ScriptTable ScriptTable::Global(LuaEnv& env, const char* name) {
    if (!env.IsOpen()) return {};
    LuaEnv::Entry entry(env);
    lua_State* L = env.RawState();
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    return lua_istable(L, -1) ? ScriptTable(env, -1) : ScriptTable();
}

ScriptTable ScriptTable::Globals(LuaEnv& env) {
    if (!env.IsOpen()) return {};
    LuaEnv::Entry entry(env);
    lua_State* L = env.RawState();
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return ScriptTable(env, -1);
}

namespace Lua {

ScriptFunction Traits<ScriptFunction>::Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_isfunction(L, i)) ThrowArg(L, i, "function");
    return ScriptFunction(L, i);
}
void Traits<ScriptFunction>::Push(lua_State* L, const ScriptFunction& v) { v.Push(L); }

ScriptTable Traits<ScriptTable>::Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_istable(L, i)) ThrowArg(L, i, "table");
    return ScriptTable(L, i);
}
void Traits<ScriptTable>::Push(lua_State* L, const ScriptTable& v) { v.Push(L); }

}  // namespace Lua
}  // namespace Platform
