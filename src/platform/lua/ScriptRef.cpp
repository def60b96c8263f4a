/*
 * Keeps Lua values alive for C++ through registry references and converts values between the Lua
 * stack and C++ types. Copies of a handle share one Core, which owns the reference and a share of
 * the environment; the last copy gives both up. Calls by method name pass through PushMethodCall,
 * which lays out the stack for ProtectedCallAt, and the Traits functions push arguments and read
 * results. Field reads here are raw, so they run no metamethods.
 */
#include "platform/lua/ScriptRef.h"

#include "platform/loop/Log.h"

namespace Platform {

// Uses RawState, so a value can still be referenced inside an Entry after Dispose(), though the
// handle then tests empty.
ScriptRef::ScriptRef(LuaEnvironment& env, int idx) : ScriptRef(env.RawState(), idx) {}

ScriptRef::ScriptRef(lua_State* L, int idx) {
    LuaEnvironment* env = L ? LuaEnvironment::From(L) : nullptr;
    if (!env || lua_isnoneornil(L, idx)) return;
    // luaL_ref pops what it references, so it is given a copy and the caller's stack keeps its
    // height. The registry is common to all coroutines of a state, so a value taken from one can
    // be pushed in another.
    lua_pushvalue(L, idx);
    auto core = std::make_shared<Core>();
    core->env = env->shared_from_this();
    core->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_Core = std::move(core);
}

bool ScriptRef::Core::SameAs(const ScriptObject& other) const {
    auto* o = dynamic_cast<const Core*>(&other);
    // For an object of another kind, another environment or a closed one there is nothing to
    // compare in Lua, and only the same object counts as equal.
    if (!o || o->env != env || !env->IsOpen()) return this == &other;
    lua_State* L = env->RawState();
    StackGuard guard(L);
    // Each luaL_ref call hands out its own number, so two handles to one table can hold, say, 7
    // and 9; the values must be compared, not the numbers. Raw equality keeps __eq from running.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, o->ref);
    return lua_rawequal(L, -1, -2);
}

ScriptRef::Core::~Core() {
    // A closed (or closing) state is never touched; its registry went with it.
    if (env && env->IsOpen()) luaL_unref(env->RawState(), LUA_REGISTRYINDEX, ref);
}

const LuaEnvironmentPtr& ScriptRef::Env() const {
    // Gives an empty handle something to return by reference. For any other handle the reference
    // lasts only as long as its Core.
    static const LuaEnvironmentPtr none;
    return m_Core ? m_Core->env : none;
}

void ScriptRef::Push(lua_State* L) const {
    // Both branches push exactly one value. Callers count arguments before pushing them, so an
    // empty handle has to fill its place with nil.
    if (m_Core && LuaEnvironment::From(L) == m_Core->env.get())
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Core->ref);
    else
        lua_pushnil(L);  // another environment's value does not exist here
}

bool ScriptRef::operator==(const ScriptRef& other) const {
    // Also covers two handles without a Core, which are equal.
    if (m_Core == other.m_Core) return true;
    return m_Core && other.m_Core && m_Core->SameAs(*other.m_Core);
}

namespace detail {

void LogEmptyCall(const char* what) {
    Log::Error(std::string("Lua call through a handle whose environment has been disposed: ") + what);
}

namespace {
// Runs inside the protected call: table, name, args... -> the function's results.
int MethodThunk(lua_State* L) {
    const char* name = lua_tostring(L, 2);
    // May run an __index metamethod, which is why the lookup happens inside the protected call.
    // Only a real function is accepted, not a table with __call.
    if (lua_getfield(L, 1, name) != LUA_TFUNCTION)
        return luaL_error(L, "the script table has no function '%s'", name);
    // For two arguments: table, name, a, b, function becomes function, table, name, a, b; removing
    // index 3 leaves function, table, a, b, called with 3 arguments.
    lua_insert(L, 1);  // function, table, name, args...
    lua_remove(L, 3);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
}  // namespace

int PushMethodCall(lua_State* L, const ScriptTable& table, const char* name) {
    table.PushUnchecked(L);  // a table handle only ever holds a table
    // A function stored in the table itself is what an indexing finds, metatable or not (__index
    // only answers for absent keys), and finding it runs no metamethod. The table stays under the
    // function, unused, so nothing on the stack moves.
    lua_pushstring(L, name);
    const int found = lua_rawget(L, -2);
    if (found == LUA_TFUNCTION) {
        // The stack is now table, function, table: the second copy is the method's first argument,
        // and the 1 returned accounts for it. With two script arguments the caller passes 3.
        lua_pushvalue(L, -2);
        return 1;
    }
    lua_pop(L, 1);
    // lua_getmetatable pushes nothing when there is no metatable, so the table alone remains for
    // the caller's StackGuard to drop.
    if (!lua_getmetatable(L, -1)) return -1;  // a raw table without such a function
    lua_pop(L, 1);
    lua_pushcfunction(L, MethodThunk);
    // Gives thunk, table, name. Table and name both count as arguments of the thunk, hence 2, so
    // two script arguments make 4.
    lua_insert(L, -2);
    lua_pushstring(L, name);
    return 2;
}

}  // namespace detail

bool ScriptTable::PushField(lua_State* L, std::string_view key) const {
    Push(L);
    // An empty handle was pushed as nil. Whatever the outcome, one value is left on the stack, so
    // callers can test index -1. An absent field also returns true, with nil as that value.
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

// An absent field, a value of another type and an empty handle all give an empty handle here, so
// the caller has one case to test.
ScriptTable ScriptTable::Table(std::string_view key) const { return Get<ScriptTable>(key).value_or(ScriptTable()); }

ScriptFunction ScriptTable::Function(std::string_view key) const {
    return Get<ScriptFunction>(key).value_or(ScriptFunction());
}

bool ScriptTable::Has(std::string_view key) const {
    if (IsEmpty()) return false;
    LuaEnvironment::Entry entry(*m_Core->env);
    lua_State* L = m_Core->env->RawState();
    StackGuard guard(L);
    PushField(L, key);
    // A field holding false counts as present.
    return !lua_isnil(L, -1);
}

ScriptTable ScriptTable::Global(LuaEnvironment& env, const char* name) {
    if (!env.IsOpen()) return {};
    LuaEnvironment::Entry entry(env);
    lua_State* L = env.RawState();
    StackGuard guard(L);
    // Reads the globals table from the registry without running a metamethod on it. A global that
    // is absent or no table gives an empty handle.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    return lua_istable(L, -1) ? ScriptTable(env, -1) : ScriptTable();
}

ScriptTable ScriptTable::Globals(LuaEnvironment& env) {
    if (!env.IsOpen()) return {};
    LuaEnvironment::Entry entry(env);
    lua_State* L = env.RawState();
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // The handle takes its registry reference before the guard drops the value from the stack.
    return ScriptTable(env, -1);
}

namespace Lua {

ScriptFunction Traits<ScriptFunction>::Get(lua_State* L, int i) {
    // A nil or missing argument becomes an empty handle, not an argument error, so bindings must
    // test for it.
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

bool Traits<ScriptValue>::Is(lua_State* L, int i) {
    int t = lua_type(L, i);
    // Accepts just what Get below can convert; a full userdata qualifies only when its box carries
    // a nonzero id.
    if (t != LUA_TUSERDATA) return t != LUA_TTHREAD && t != LUA_TLIGHTUSERDATA;
    Box* box = ToBox(L, i);
    return box && box->id;
}

ScriptValue Traits<ScriptValue>::Get(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNONE:
        case LUA_TNIL: return {};
        case LUA_TBOOLEAN: return ScriptValue(static_cast<bool>(lua_toboolean(L, i)));
        case LUA_TNUMBER:
            // Keeps Lua's two number kinds apart: 3 arrives as an integer, 3.0 as a double.
            if (lua_isinteger(L, i)) return ScriptValue(static_cast<int64_t>(lua_tointeger(L, i)));
            return ScriptValue(static_cast<double>(lua_tonumber(L, i)));
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, i, &len);
            // Built with the length, so zero bytes inside a Lua string survive.
            return ScriptValue(std::string(s, len));
        }
        case LUA_TTABLE: return ScriptValue(static_cast<ScriptTableRef>(ScriptTable(L, i)));
        case LUA_TFUNCTION: return ScriptValue(static_cast<ScriptFunctionRef>(ScriptFunction(L, i)));
        case LUA_TUSERDATA:
            // The value carries the object's id in a handle, not a pointer. Userdata without an id
            // falls through to the argument error.
            if (Box* box = ToBox(L, i); box && box->id)
                return ScriptValue(Handle<EngineObject>::FromId(box->id));
            break;
        default: break;
    }
    throw ArgError(i, "a script value (nil, boolean, number, string, table, function or scene object)",
                   TypeNameAt(L, i));
}

void Traits<ScriptValue>::Push(lua_State* L, const ScriptValue& v) {
    switch (v.Type()) {
        case ScriptType::Nil: lua_pushnil(L); return;
        case ScriptType::Boolean: lua_pushboolean(L, *v.AsBoolean()); return;
        case ScriptType::Integer: lua_pushinteger(L, static_cast<lua_Integer>(*v.AsInteger())); return;
        case ScriptType::Float: lua_pushnumber(L, static_cast<lua_Number>(*v.AsNumber())); return;
        case ScriptType::String: lua_pushlstring(L, v.AsString()->data(), v.AsString()->size()); return;
        // The reference is turned back into a handle so that Push can check the environment: a
        // table from another one arrives as nil.
        case ScriptType::Table: ScriptTable(*v.AsTable()).Push(L); return;
        case ScriptType::Function: ScriptFunction(*v.AsFunction()).Push(L); return;
        case ScriptType::Object: PushObject<EngineObject>(L, v.AsObject().Get()); return;
    }
    lua_pushnil(L);
}

ScriptArray Traits<ScriptArray>::Get(lua_State* L, int i) {
    // Unlike a single table handle, an array does not accept nil.
    if (!lua_istable(L, i)) ThrowArg(L, i, "table");
    // Each element is pushed on top of the stack, so a relative index such as -1 would then name
    // the element instead of the table.
    i = lua_absindex(L, i);
    ScriptArray out;
    // The raw length ignores __len. A nil below that length becomes a Nil value and keeps its
    // position in the array.
    lua_Unsigned n = lua_rawlen(L, i);
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
        lua_rawgeti(L, i, static_cast<lua_Integer>(k));
        int top = lua_gettop(L);
        out.push_back(Traits<ScriptValue>::Get(L, top));
        lua_pop(L, 1);
    }
    return out;
}

void Traits<ScriptArray>::Push(lua_State* L, const ScriptArray& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
        Traits<ScriptValue>::Push(L, v[k]);
        // Lua sequences start at 1, so v[0] goes to slot 1. A Nil element leaves a hole, and the
        // length Lua reports for such a table may then be shorter than v.size().
        lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
}

}  // namespace Lua
}  // namespace Platform
