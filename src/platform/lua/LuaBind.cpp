/*
 * Turns C++ class descriptions into Lua metatables and global class tables, and carries calls
 * between the two languages. RunExposures fills one process-wide registry once, and InstallClasses
 * builds the tables from it in a given Lua state. Objects then reach scripts as Box userdata made
 * by PushBox; member access goes through InstanceIndex and InstanceNewIndex, and bound functions
 * run in CallTrampoline, which turns C++ exceptions into Lua errors. Lua keeps bare pointers to
 * the ClassInfo and Callable records, so these must stay at their addresses while a state uses
 * them.
 */
#include "platform/lua/LuaBind.h"

#include <mutex>
#include <unordered_map>

namespace Platform::Lua {
namespace {

constexpr const char* kBoxKey = "quon.box";  // registry field: metatable shared checks use

// classes keeps registration order and holds each class once, guarded by its registered flag.
// byType leaves out enumerations, which are added by name only.
struct Registry {
    std::vector<std::pair<const char*, ExposureFn>> exposures;
    std::vector<ClassInfo*> classes;
    std::unordered_map<std::type_index, const ClassInfo*> byType;
    std::once_flag ran;
};

// A function-local static, so registrations made by static initialisers in other source files find
// it constructed whatever their order.
Registry& Reg() {
    static Registry r;
    return r;
}

void RunExposures() {
    // An exposure function must not call FindClass or ExposedClasses: they would enter this same
    // once flag again and hang. If one throws, the flag stays unset and the next call runs the
    // exposures again.
    std::call_once(Reg().ran, [] {
        Bindings b;
        for (auto& [area, fn] : Reg().exposures) fn(b);
    });
}

// Every bound function enters here. C++ objects live only inside the inner block, so the
// lua_error below unwinds nothing but this plain frame.
int CallTrampoline(lua_State* L) {
    auto* callable = static_cast<const Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Stays -1 when a handler below has left an error message on top of the stack.
    int results = -1;
    {
        try {
            results = callable->fn(L);
        } catch (const ArgError& e) {
            // A method's self is stack index 1, which script authors do not count: index 3 is
            // shown as #2, and index 1 becomes 0, the bad-self case of obj.Method() written
            // without a colon.
            int shown = callable->isMethod ? e.index - 1 : e.index;
            if (shown == 0)
                lua_pushfstring(L, "calling '%s' on bad self (%s expected, got %s); use a colon",
                                callable->name.c_str(), e.expected.c_str(), e.got.c_str());
            else if (e.got.empty())
                lua_pushfstring(L, "bad argument #%d to '%s' (%s)", shown, callable->name.c_str(),
                                e.expected.c_str());
            else
                lua_pushfstring(L, "bad argument #%d to '%s' (%s expected, got %s)", shown,
                                callable->name.c_str(), e.expected.c_str(), e.got.c_str());
        } catch (const std::exception& e) {
            lua_pushfstring(L, "%s: %s", callable->name.c_str(), e.what());
        } catch (...) {
            lua_pushfstring(L, "%s: unknown C++ error", callable->name.c_str());
        }
    }
    if (results < 0) {
        // Puts the caller's source position under the message and joins the two; where no position
        // is known, luaL_where pushes an empty string.
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        return lua_error(L);
    }
    return results;
}

// The closure stores only the address, so the Callable must outlive it. The const_cast is there
// because Lua takes a plain void pointer; the trampoline reads it back as const.
void PushCallable(lua_State* L, const Callable& c) {
    lua_pushlightuserdata(L, const_cast<Callable*>(&c));
    lua_pushcclosure(L, CallTrampoline, 1);
}

// Runs a property accessor as a bound call (same error rule) with the value stack prepared.
int RunAccessor(lua_State* L, const Callable& c) {
    // The stack must hold exactly the arguments. [self, value] becomes [closure, self, value], so
    // the top is 3 and 2 arguments are passed; the call consumes all three, and what remains is
    // the results.
    PushCallable(L, c);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);  // errors propagate as Lua errors, no C++ frame
    return lua_gettop(L);
}

const ClassInfo* ClassUpvalue(lua_State* L) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <class Map>
auto FindInChain(const ClassInfo* c, Map ClassInfo::*map, std::string_view key)
    -> const typename Map::mapped_type* {
    // The nearest class is asked first, so a derived property hides a base one with the same name,
    // even when only the base one has a setter.
    for (; c; c = c->base) {
        auto it = (c->*map).find(key);
        if (it != (c->*map).end()) return &it->second;
    }
    return nullptr;
}

// obj.key: methods from the flattened table (upvalue 2), else a property getter.
int InstanceIndex(lua_State* L) {
    // lua_rawget replaces the key it looks up, so a copy is used and the original stays at index 2
    // for the property search. Methods win over properties of the same name.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    const PropertyInfo* prop = key ? FindInChain(ClassUpvalue(L), &ClassInfo::properties, {key, len}) : nullptr;
    if (!prop) return 0;  // unknown members read as nil, like table fields
    // Drops the key, leaving self as the getter's only argument.
    lua_settop(L, 1);
    return RunAccessor(L, prop->get);
}

// The writable property `key` (stack index 2) of the class in the map, or a Lua error.
const PropertyInfo* WritableProperty(lua_State* L, std::map<std::string, PropertyInfo, std::less<>> ClassInfo::*map) {
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    const ClassInfo* cls = ClassUpvalue(L);
    const PropertyInfo* prop = key ? FindInChain(cls, map, {key, len}) : nullptr;
    // luaL_error does not return, and the locals here are plain pointers and a size, so the jump
    // skips no destructor. Unknown and read-only properties give the same message.
    if (!prop || !prop->set.fn)
        luaL_error(L, "%s.%s is not a writable property", cls->name.c_str(), key ? key : "?");
    return prop;
}

int InstanceNewIndex(lua_State* L) {
    const PropertyInfo* prop = WritableProperty(L, &ClassInfo::properties);
    lua_remove(L, 2);  // self, value
    RunAccessor(L, prop->set);
    return 0;
}

// Reached only after the members table has missed, so a static function or constant hides a static
// property of the same name.
int StaticIndex(lua_State* L) {
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    const PropertyInfo* prop = key ? FindInChain(ClassUpvalue(L), &ClassInfo::staticProperties, {key, len}) : nullptr;
    if (!prop) return 0;
    // Static getters take no arguments, so both the table and the key go.
    lua_settop(L, 0);
    return RunAccessor(L, prop->get);
}

int StaticNewIndex(lua_State* L) {
    const PropertyInfo* prop = WritableProperty(L, &ClassInfo::staticProperties);
    // Turns [table, key, value] into [value, key], and the next line cuts off the key.
    lua_replace(L, 1);  // value only
    lua_settop(L, 1);
    RunAccessor(L, prop->set);
    return 0;
}

// The Box was built by placement new in memory Lua owns, so its destructor is run by hand,
// releasing any shared reference; Lua frees the bytes.
int BoxGc(lua_State* L) {
    static_cast<Box*>(lua_touserdata(L, 1))->~Box();
    return 0;
}

int BoxEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    // Separate boxes of one object are different userdata, so the targets are compared. Two boxes
    // whose objects are gone do not count as equal.
    lua_pushboolean(L, a && b && a->Get() && a->Get() == b->Get());
    return 1;
}

int BoxToString(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box) return 0;
    if (box->Get())
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->Get());
    else
        lua_pushfstring(L, "%s: missing", box->cls->name.c_str());
    return 1;
}

int IsDestroyed(lua_State* L) {
    Box* box = ToBox(L, 1);
    // True for nil, for no argument and for a box whose object is gone; false for other values
    // such as numbers and tables.
    lua_pushboolean(L, lua_isnoneornil(L, 1) || (box && box->Get() == nullptr));
    return 1;
}

// Every class a metatable: registry[&info] = metatable, with the box marker in it.
void MakeMetatable(lua_State* L, const ClassInfo& info) {
    lua_newtable(L);  // metatable
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, kBoxKey);
    lua_pushstring(L, info.name.c_str());
    lua_setfield(L, -2, "__name");
    lua_newtable(L);  // flattened methods, base first so the derived class overrides
    // Runs from derived to base: for C derived from B derived from A it holds C, B, A, and the
    // reverse walks write A first and C last.
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = &info; c; c = c->base) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& [name, callable] : (*it)->methods) {
            PushCallable(L, callable);
            lua_setfield(L, -2, name.c_str());
        }
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    // Moves the class pointer below the methods table, so it becomes upvalue 1 and the methods
    // upvalue 2, as InstanceIndex expects.
    lua_insert(L, -2);
    lua_pushcclosure(L, InstanceIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    lua_pushcclosure(L, InstanceNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    // Lua marks a userdata for finalising only if __gc is already present when the metatable is
    // attached, so it has to be set before a box uses this table.
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, -2, "__tostring");
    // Comes after the defaults so that a class's own __eq or __tostring replaces them. Lua does
    // not search base classes for metamethods, so inherited ones are copied into each metatable.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& [name, callable] : (*it)->metamethods) {
            PushCallable(L, callable);
            lua_setfield(L, -2, name.c_str());
        }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info);
}

int ConstructorCall(lua_State* L) {
    const ClassInfo* cls = ClassUpvalue(L);
    // Lua passes the called class table first: Vector3(1, 2, 3) reaches the constructor as (table,
    // 1, 2, 3).
    return RunAccessor(L, *cls->constructor);
}

// The class table is an empty proxy, so no assignment can shadow a member: its __index is the
// members table (static functions and constants, a plain table lookup), whose own __index
// serves the static properties; assignments go to __newindex.
void MakeClassTable(lua_State* L, const ClassInfo& info) {
    lua_newtable(L);  // proxy
    lua_newtable(L);  // proxy metatable
    lua_newtable(L);  // members
    for (auto& [name, callable] : info.statics) {
        PushCallable(L, callable);
        lua_setfield(L, -2, name.c_str());
    }
    for (auto& [name, constant] : info.constants) {
        // Runs once at install time and must push exactly one value, which the next line stores.
        constant.fn(L);
        lua_setfield(L, -2, name.c_str());
    }
    if (!info.staticProperties.empty()) {
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
        lua_pushcclosure(L, StaticIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    lua_pushcclosure(L, StaticNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    // Without a constructor there is no __call, so calling the class table is an ordinary Lua
    // error.
    if (info.constructor) {
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
        lua_pushcclosure(L, ConstructorCall, 1);
        lua_setfield(L, -2, "__call");
    }
    lua_pushstring(L, info.name.c_str());
    lua_setfield(L, -2, "__name");
    lua_setmetatable(L, -2);
    lua_setglobal(L, info.name.c_str());
}

}  // namespace

bool ClassInfo::IsA(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == other) return true;
    return false;
}

// Matches the exact dynamic type only; an object of an unexposed subclass gets the fallback.
const ClassInfo* DynamicClass(std::type_index dynamicType, const ClassInfo* fallback) {
    auto& byType = Reg().byType;
    auto it = byType.find(dynamicType);
    return it != byType.end() ? it->second : fallback;
}

const ClassInfo* EngineClass(EngineObject* o, const ClassInfo* fallback) {
    // The object must not be null, since typeid on a null dereference throws. After the exact type
    // comes the caller's named class, then Component or SceneObject, so an unexposed subclass
    // still offers its base members.
    const ClassInfo* c = DynamicClass(typeid(*o), nullptr);
    if (c) return c;
    if (fallback && !fallback->name.empty()) return fallback;
    if (dynamic_cast<Component*>(o)) return &ClassOf<Component>();
    if (dynamic_cast<SceneObject*>(o)) return &ClassOf<SceneObject>();
    return fallback;
}

void* Box::Get() const {
    // The handle is looked up at each use, so a destroyed object gives null instead of a stale
    // pointer. Without a handle, the box uses its shared pointer or else a raw one it does not
    // own.
    if (id) {
        EngineObject* o = HandleTable::Lookup(id);
        return o && cls->fromEngineObject ? cls->fromEngineObject(o) : nullptr;
    }
    if (shared) return shared.get();
    return raw;
}

void* Box::As(const ClassInfo* want) const {
    void* p = Get();
    // The pointer is converted one base at a time because a base part may lie at another address
    // than the whole object. Asking a derived box for its base fails on the first pass, converts,
    // then matches; an unrelated class ends in null.
    for (const ClassInfo* c = cls; c && p; c = c->base) {
        if (c == want) return p;
        p = c->toBase ? c->toBase(p) : nullptr;
    }
    return nullptr;
}

Box* ToBox(lua_State* L, int idx) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced. Userdata from other libraries lacks the marker and gives null below.
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
    bool isBox = lua_getfield(L, -1, kBoxKey) == LUA_TBOOLEAN;
    lua_pop(L, 2);
    return isBox ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

void PushBox(lua_State* L, Box box) {
    const ClassInfo* cls = box.cls;
    void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
    new (mem) Box(std::move(box));
    // Metatables are found by the address of the class record, and one made here is reused by
    // later boxes in the same state.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        MakeMetatable(L, *cls);  // a class used without being exposed by name
        lua_rawgetp(L, LUA_REGISTRYINDEX, cls);
    }
    lua_setmetatable(L, -2);
}

std::string TypeNameAt(lua_State* L, int idx) {
    if (Box* box = ToBox(L, idx)) return box->cls->name;
    return luaL_typename(L, idx);
}

void ThrowArg(lua_State* L, int idx, const std::string& expected) {
    // Always throws, which is why callers need no return after it. A missing argument reads "no
    // value", an explicit nil reads "nil".
    throw ArgError(idx, expected, lua_isnone(L, idx) ? "no value" : TypeNameAt(L, idx));
}

std::string Traits<std::string>::Get(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t == LUA_TSTRING) {
        size_t len = 0;
        // The length is passed along so that text with embedded zero bytes stays whole.
        const char* s = lua_tolstring(L, i, &len);
        return std::string(s, len);
    }
    if (t == LUA_TNUMBER) {
        lua_pushvalue(L, i);  // convert a copy: the argument itself stays a number
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        std::string out(s, len);
        lua_pop(L, 1);
        return out;
    }
    ThrowArg(L, i, "string");
}

std::vector<uint8_t> Traits<std::vector<uint8_t>>::Get(lua_State* L, int i) {
    // Stricter than the text conversion above: a number is refused, not turned into its digits.
    if (lua_type(L, i) != LUA_TSTRING) ThrowArg(L, i, "string");
    size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    return std::vector<uint8_t>(s, s + len);
}

std::map<std::string, std::string> Traits<std::map<std::string, std::string>>::Get(lua_State* L, int i) {
    if (!lua_istable(L, i)) ThrowArg(L, i, "table");
    std::map<std::string, std::string> out;
    // Made absolute because the pushes below would shift what a negative index refers to.
    const int table = lua_absindex(L, i);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        // Only a string key is read as text: converting a number key in place would break lua_next.
        const int valueType = lua_type(L, -1);
        if (lua_type(L, -2) != LUA_TSTRING || (valueType != LUA_TSTRING && valueType != LUA_TNUMBER)) {
            std::string got = std::string("a ") + luaL_typename(L, -2) + " key with a " + luaL_typename(L, -1) + " value";
            // Removes key and value before throwing, so the stack is as the caller left it.
            lua_pop(L, 2);
            throw ArgError(i, "table of strings", got);
        }
        out[Traits<std::string>::Get(L, -2)] = Traits<std::string>::Get(L, -1);
        // Pops the value only; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
    }
    return out;
}

void Traits<std::map<std::string, std::string>>::Push(lua_State* L, const std::map<std::string, std::string>& v) {
    lua_createtable(L, 0, static_cast<int>(v.size()));
    for (const auto& [key, value] : v) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
}

// The first match in list order wins, so an overload with narrower arguments must come before one
// that would also accept them.
std::function<int(lua_State*)> Dispatch(std::string name, std::vector<Overload> overloads) {
    return [name = std::move(name), overloads = std::move(overloads)](lua_State* L) {
        for (auto& o : overloads)
            if (o.matches(L)) return o.call(L);
        throw LuaError("no overload of '" + name + "' takes these arguments");
    };
}

void Bindings::Add(ClassInfo& info, const std::string& name) {
    // Exposing a class again updates its name but does not list it twice.
    info.name = name;
    if (!info.registered) {
        info.registered = true;
        Reg().classes.push_back(&info);
        Reg().byType[info.type] = &info;
    }
}

void Bindings::Enum(const std::string& name, std::vector<std::pair<std::string, lua_Integer>> values) {
    // An enumeration is a class of constants only; its info lives for the program.
    static std::map<std::string, ClassInfo, std::less<>> enums;
    // Map nodes do not move as enumerations are added, so the pointers kept in the registry and in
    // Lua stay valid. A repeated name extends the same enumeration, and a repeated key replaces
    // its value.
    ClassInfo& info = enums[name];
    for (auto& [key, value] : values)
        info.constants[key] = Callable{key, [value = value](lua_State* L) {
                                           lua_pushinteger(L, value);
                                           return 1;
                                       }};
    info.name = name;
    if (!info.registered) {
        info.registered = true;
        Reg().classes.push_back(&info);
    }
}

ExposureRegistration::ExposureRegistration(const char* area, ExposureFn fn) {
    // Only stores the function, to be run later by RunExposures. The area text is kept as a
    // pointer and must outlive the registry.
    Reg().exposures.emplace_back(area, fn);
}

std::function<std::string()> DescribeOverloads(const std::vector<Overload>& overloads, bool isMethod) {
    // Copies the function pointers so that the result does not depend on the overload list; the
    // text, such as "a | b" for two forms, is built only when asked for.
    std::vector<std::string (*)()> forms;
    for (const Overload& o : overloads) forms.push_back(o.describe[isMethod ? 1 : 0]);
    return [forms] {
        std::string out;
        for (auto* form : forms) out += (out.empty() ? "" : " | ") + form();
        return out;
    };
}

std::vector<const ClassInfo*> ExposedClasses() {
    RunExposures();
    return {Reg().classes.begin(), Reg().classes.end()};
}

const ClassInfo* FindClass(std::string_view name) {
    RunExposures();
    // Compares whole names in registration order and also finds enumerations.
    for (const ClassInfo* c : Reg().classes)
        if (c->name == name) return c;
    return nullptr;
}

LuaResult InstallClasses(LuaEnvironment& env) {
    RunExposures();
    lua_State* L = env.RawState();
    LuaEnvironment::Entry entry(env);
    StackGuard guard(L);
    // The tables are built inside a Lua function run by ProtectedCall, so a Lua error on the way,
    // such as lack of memory, comes back as the result instead of reaching the panic handler.
    lua_pushcfunction(L, [](lua_State* S) {
        for (const ClassInfo* info : Reg().classes) {
            // Classes with only statics or constants, such as enumerations, get just their global
            // table; should one be boxed after all, PushBox makes the metatable then.
            if (!info->methods.empty() || !info->properties.empty() || !info->metamethods.empty() ||
                info->fromEngineObject || info->constructor)
                MakeMetatable(S, *info);
            MakeClassTable(S, *info);
        }
        lua_pushcfunction(S, IsDestroyed);
        lua_setglobal(S, "IsDestroyed");
        return 0;
    });
    return env.ProtectedCall(0, 0);
}

}  // namespace Platform::Lua
