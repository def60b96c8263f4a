// Exposing C++ classes to scripts.
//
// A class is described once for the program (ClassInfo: types, not state) and installed into
// every new environment as a global table of its name. The script surface:
//   static members with a dot (CUtility.Md5(s)), instance members with a colon
//   (CEventMgr.Instance:RegisterEvent(key, fn, params)), properties as fields, records built by
//   calling the class (CLoadInfo()), byte arrays as Lua strings, value arrays as sequences.
// Objects reach scripts as boxes: engine objects (scene objects, components) by handle, so a
// destroyed object reads as missing (IsDestroyed(o) is true, member access raises an error);
// records by shared pointer; values (vectors, colours) by copy.
//
// Bound functions read their arguments through Traits<T> and throw LuaError on a mismatch; the
// trampoline turns any C++ exception into a Lua error after every C++ object of its frame is
// gone, so lua_error never unwinds a C++ frame.
//
// Each area describes its classes in an <Area>Bindings.cpp:
//   QUON_LUA_EXPOSURE(Events) { b.Class<CEventMgr>("CEventMgr").Base<Platform::Component>()... }
// and its CMakeLists.txt calls quon_lua_exposure(<target> Events <Area>Bindings.cpp), which
// makes the linker keep that file.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/lua/LuaEnvironment.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace Platform::Lua {

// A bound function: reads its arguments from the stack, pushes its results, returns their count.
struct Callable {
    std::string name;
    std::function<int(lua_State*)> fn;
    bool isMethod = false;  // argument numbers in messages skip self
    // Its script signature, "(integer, string?) -> boolean", for the generated API document.
    std::function<std::string()> describe = nullptr;
};

struct PropertyInfo {
    Callable get;  // pushes the value (self or nothing at index 1)
    Callable set;  // value at the top; empty when read-only
};

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;                       // this class's pointer to the base's
    void* (*fromEngineObject)(EngineObject*) = nullptr;     // engine classes: checked downcast
    Component* (*findOn)(const SceneObject&) = nullptr;     // components: the first on an object
    bool registered = false;

    std::map<std::string, Callable, std::less<>> methods;
    std::map<std::string, PropertyInfo, std::less<>> properties;
    std::map<std::string, Callable, std::less<>> statics;
    std::map<std::string, PropertyInfo, std::less<>> staticProperties;
    std::map<std::string, Callable, std::less<>> constants;  // push the value once at install
    std::map<std::string, Callable, std::less<>> metamethods;
    std::optional<Callable> constructor;  // arguments from index 2 (index 1 is the class table)

    bool IsA(const ClassInfo* other) const;
};

// The program-wide class of T (one per type, filled by the bindings).
template <class T>
ClassInfo& ClassOf() {
    static ClassInfo info = [] {
        ClassInfo c;
        c.type = typeid(T);
        if constexpr (std::is_base_of_v<EngineObject, T>)
            c.fromEngineObject = [](EngineObject* o) -> void* { return dynamic_cast<T*>(o); };
        if constexpr (std::is_base_of_v<Component, T>)
            c.findOn = [](const SceneObject& o) -> Component* { return o.FindComponent<T>(); };
        return c;
    }();
    return info;
}

// The most derived registered class of a polymorphic object's dynamic type, or fallback.
const ClassInfo* DynamicClass(std::type_index dynamicType, const ClassInfo* fallback);

// The exposed class of an engine object: its own, else its nearest exposed engine base
// (Component or SceneObject), else fallback.
const ClassInfo* EngineClass(EngineObject* o, const ClassInfo* fallback);

// What a script value box holds.
struct Box {
    const ClassInfo* cls = nullptr;
    HandleId id;                   // engine objects
    std::shared_ptr<void> shared;  // records and values
    void* raw = nullptr;           // objects that outlive every environment (singletons)

    // The object as a pointer of cls's type; nullptr once an engine object is destroyed.
    void* Get() const;
    // The object as a pointer of `want`'s type; nullptr when missing or not a `want`.
    void* As(const ClassInfo* want) const;
};

Box* ToBox(lua_State* L, int idx);  // nullptr unless a box
void PushBox(lua_State* L, Box box);

// Thrown by argument checks: "bad argument #n to 'f' (x expected, got y)".
class ArgError : public LuaError {
public:
    ArgError(int index, const std::string& expected, const std::string& got)
        : LuaError(expected), index(index), expected(expected), got(got) {}
    int index;
    std::string expected, got;
};

[[noreturn]] void ThrowArg(lua_State* L, int idx, const std::string& expected);
std::string TypeNameAt(lua_State* L, int idx);

// Values with copy semantics in scripts (vectors, colours).
template <class T>
struct IsValueType : std::false_type {};
template <>
struct IsValueType<Vec2> : std::true_type {};
template <>
struct IsValueType<Vec3> : std::true_type {};
template <>
struct IsValueType<Color> : std::true_type {};
template <>
struct IsValueType<Transform> : std::true_type {};

// ---------------------------------------------------------------------------------------------
// Traits<T>: Is (for overload choice), Get (throws ArgError), Push.

template <class T, class Enable = void>
struct Traits;

template <>
struct Traits<bool> {
    static bool Is(lua_State* L, int i) { return lua_isboolean(L, i); }
    static bool Get(lua_State* L, int i) {
        if (!lua_isboolean(L, i)) ThrowArg(L, i, "boolean");
        return lua_toboolean(L, i);
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Is(lua_State* L, int i) {
        int isnum = 0;
        lua_tointegerx(L, i, &isnum);
        return lua_type(L, i) == LUA_TNUMBER && isnum;
    }
    static T Get(lua_State* L, int i) {
        int isnum = 0;
        lua_Integer v = lua_tointegerx(L, i, &isnum);
        if (lua_type(L, i) != LUA_TNUMBER) ThrowArg(L, i, "number");
        if (!isnum) throw ArgError(i, "number has no integer representation", "");
        return static_cast<T>(v);
    }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) ThrowArg(L, i, "number");
        return static_cast<T>(lua_tonumber(L, i));
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Is(lua_State* L, int i) { return Traits<lua_Integer>::Is(L, i); }
    static T Get(lua_State* L, int i) { return static_cast<T>(Traits<lua_Integer>::Get(L, i)); }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <>
struct Traits<std::string> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i);  // strings, and numbers as Lua writes them
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Traits<const char*> {
    static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

// Byte arrays are Lua strings.
template <>
struct Traits<std::vector<uint8_t>> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::vector<uint8_t> Get(lua_State* L, int i);
    static void Push(lua_State* L, const std::vector<uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

// A string-to-string map (request headers) is a table of string keys and string or number
// values; nil is not a map.
template <>
struct Traits<std::map<std::string, std::string>> {
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static std::map<std::string, std::string> Get(lua_State* L, int i);
    static void Push(lua_State* L, const std::map<std::string, std::string>& v);
};

// nil (or no argument) is the absent value.
template <class T>
struct Traits<std::optional<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Traits<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Traits<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) Traits<T>::Push(L, *v);
        else lua_pushnil(L);
    }
};

template <class T>
void PushObject(lua_State* L, T* p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    Box box;
    if constexpr (std::is_base_of_v<EngineObject, T>)
        box.cls = EngineClass(p, &ClassOf<T>());
    else if constexpr (std::is_polymorphic_v<T>)
        box.cls = DynamicClass(typeid(*p), &ClassOf<T>());
    else
        box.cls = &ClassOf<T>();
    void* typed = p;
    if constexpr (std::is_base_of_v<EngineObject, T>) {
        box.id = p->GetHandleId();
    } else {
        if (box.cls != &ClassOf<T>()) box.cls = &ClassOf<T>();  // no safe downcast without handles
        box.raw = typed;
    }
    PushBox(L, std::move(box));
}

template <class T>
T* GetObject(lua_State* L, int i, bool allowNil) {
    if (allowNil && lua_isnoneornil(L, i)) return nullptr;
    Box* box = ToBox(L, i);
    const ClassInfo* want = &ClassOf<T>();
    if (!box || !box->cls->IsA(want)) ThrowArg(L, i, want->name.empty() ? "object" : want->name);
    void* p = box->As(want);
    if (!p) throw ArgError(i, want->name + " (the object has been destroyed)", "a missing object");
    return static_cast<T*>(p);
}

template <class T>
bool IsObject(lua_State* L, int i) {
    Box* box = ToBox(L, i);
    return box && box->cls->IsA(&ClassOf<T>());
}

template <class T>
struct Traits<T*, std::enable_if_t<std::is_class_v<T>>> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || IsObject<T>(L, i); }
    static T* Get(lua_State* L, int i) { return GetObject<T>(L, i, true); }
    static void Push(lua_State* L, T* v) { PushObject<T>(L, v); }
};

template <class T>
struct Traits<Handle<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || IsObject<T>(L, i); }
    static Handle<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        Box* box = ToBox(L, i);
        if (!box || !box->cls->IsA(&ClassOf<T>())) ThrowArg(L, i, ClassOf<T>().name);
        return Handle<T>(static_cast<T*>(box->As(&ClassOf<T>())));
    }
    static void Push(lua_State* L, const Handle<T>& v) { PushObject<T>(L, v.Get()); }
};

template <class T>
struct Traits<std::shared_ptr<T>> {
    using U = std::remove_const_t<T>;  // const records are exposed as their class
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || IsObject<U>(L, i); }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        Box* box = ToBox(L, i);
        if (!box || !box->shared || !box->cls->IsA(&ClassOf<U>())) ThrowArg(L, i, ClassOf<U>().name);
        return std::shared_ptr<T>(box->shared, static_cast<U*>(box->As(&ClassOf<U>())));
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        Box box;
        box.cls = &ClassOf<U>();
        box.shared = std::static_pointer_cast<void>(std::const_pointer_cast<U>(v));
        PushBox(L, std::move(box));
    }
};

// Value types travel by copy.
template <class T>
struct Traits<T, std::enable_if_t<IsValueType<T>::value>> {
    static bool Is(lua_State* L, int i) { return IsObject<T>(L, i); }
    static T Get(lua_State* L, int i) { return *GetObject<T>(L, i, false); }
    static void Push(lua_State* L, const T& v) { Traits<std::shared_ptr<T>>::Push(L, std::make_shared<T>(v)); }
};

// ---------------------------------------------------------------------------------------------
// Calling typed C++ functions from the stack.

namespace detail {

template <class A>
using Plain = std::remove_cvref_t<A>;

// A reference parameter binds to the boxed object itself (a const one to a value: a copy).
template <class T>
constexpr bool kHasTraits = requires(lua_State* L) { Traits<T>::Get(L, 1); };

template <class A>
constexpr bool kByRef = std::is_lvalue_reference_v<A> && std::is_class_v<Plain<A>> &&
                        (!kHasTraits<Plain<A>> ||
                         (IsValueType<Plain<A>>::value && !std::is_const_v<std::remove_reference_t<A>>));

template <class A>
using Stored = std::conditional_t<kByRef<A>, std::reference_wrapper<Plain<A>>, Plain<A>>;

template <class A>
Stored<A> Read(lua_State* L, int i) {
    if constexpr (kByRef<A>)
        return std::ref(*GetObject<Plain<A>>(L, i, false));
    else
        return Traits<Plain<A>>::Get(L, i);
}

template <class A>
bool Accepts(lua_State* L, int i) {
    if constexpr (kByRef<A>)
        return IsObject<Plain<A>>(L, i);
    else
        return Traits<Plain<A>>::Is(L, i);
}

template <class F>
struct Sig : Sig<decltype(&F::operator())> {};
template <class R, class... A>
struct Sig<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Sig<R(A...)> : Sig<R (*)(A...)> {};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const> : Sig<R (*)(A...)> {};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...)> : Sig<R (*)(A...)> {};

template <class R>
int PushResult(lua_State* L, R&& r) {
    Traits<Plain<R>>::Push(L, std::forward<R>(r));
    return 1;
}

// Calls f with the arguments at first, first+1, ... read left to right.
template <class R, class... A, class F>
int Invoke(lua_State* L, F& f, int first, std::tuple<A...>*) {
    auto args = [&]<size_t... I>(std::index_sequence<I...>) {
        return std::tuple<Stored<A>...>{Read<A>(L, first + static_cast<int>(I))...};
    }(std::index_sequence_for<A...>{});
    if constexpr (std::is_void_v<R>) {
        std::apply(f, std::move(args));
        return 0;
    } else {
        return PushResult(L, std::apply(f, std::move(args)));
    }
}

template <class... A>
bool Match(lua_State* L, int first, std::tuple<A...>*) {
    int given = lua_gettop(L) - first + 1;
    if (given > static_cast<int>(sizeof...(A))) return false;
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return (Accepts<A>(L, first + static_cast<int>(I)) && ...);
    }(std::index_sequence_for<A...>{});
}

template <class F>
using ArgsOf = typename Sig<std::decay_t<F>>::Args;
template <class F>
using RetOf = typename Sig<std::decay_t<F>>::Ret;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct Pointee {
    using type = void;
};
template <class T>
struct Pointee<T*> {
    using type = T;
};
template <class T>
struct Pointee<Handle<T>> {
    using type = T;
};
template <class T>
struct Pointee<std::shared_ptr<T>> {
    using type = std::remove_const_t<T>;
};

}  // namespace detail

// The type names a script writer reads in the generated API document. Script reference types
// (functions, tables, values) name themselves through ScriptNameOf, specialised beside them.
template <class T>
struct ScriptNameOf;

template <class T>
std::string ClassNameOf() {
    const std::string& name = ClassOf<T>().name;
    return name.empty() ? "object" : name;
}

template <class T>
std::string ScriptTypeName() {
    using U = std::remove_cvref_t<T>;
    using P = typename detail::Pointee<U>::type;
    if constexpr (std::is_void_v<U>) return "";
    else if constexpr (std::is_same_v<U, bool>) return "boolean";
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) return "integer";
    else if constexpr (std::is_floating_point_v<U>) return "number";
    else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*>)
        return "string";
    else if constexpr (std::is_same_v<U, std::vector<uint8_t>>) return "string (bytes)";
    else if constexpr (std::is_same_v<U, std::map<std::string, std::string>>) return "table (string keys and values)";
    else if constexpr (detail::IsOptional<U>::value) return ScriptTypeName<typename U::value_type>() + "?";
    else if constexpr (requires { ScriptNameOf<U>::kName; }) return ScriptNameOf<U>::kName;
    else if constexpr (!std::is_void_v<P>) return ClassNameOf<P>();
    else if constexpr (std::is_class_v<U>) return ClassNameOf<U>();
    else return "value";
}

namespace detail {

template <size_t Skip, class... A>
std::string ArgNames(std::tuple<A...>*) {
    std::vector<std::string> names{ScriptTypeName<A>()...};
    std::string out;
    for (size_t i = Skip; i < names.size(); ++i) out += (i > Skip ? ", " : "") + names[i];
    return out;
}

// "(arguments) -> result" of a bound function; Skip leaves out the object of a method.
template <class F, size_t Skip>
std::string Signature() {
    std::string out = "(" + ArgNames<Skip>(static_cast<ArgsOf<F>*>(nullptr)) + ")";
    const std::string result = ScriptTypeName<RetOf<F>>();
    return result.empty() ? out : out + " -> " + result;
}

template <class F>
std::string ResultName() {
    return ScriptTypeName<RetOf<F>>();
}

}  // namespace detail

// A free function or lambda reading its arguments from index `first`.
template <class F>
std::function<int(lua_State*)> Wrap(F f, int first) {
    return [f = std::move(f), first](lua_State* L) mutable {
        return detail::Invoke<detail::RetOf<F>>(L, f, first, static_cast<detail::ArgsOf<F>*>(nullptr));
    };
}

// Member function pointers become lambdas taking the object first.
template <class C, class R, class... A>
auto AsFree(R (C::*m)(A...)) {
    return [m](C& self, A... a) -> R { return (self.*m)(std::forward<A>(a)...); };
}
template <class C, class R, class... A>
auto AsFree(R (C::*m)(A...) const) {
    return [m](C& self, A... a) -> R { return (self.*m)(std::forward<A>(a)...); };
}
template <class F>
auto AsFree(F f) requires(!std::is_member_function_pointer_v<F>) {
    return f;
}

// One function of an overload set: chosen when the arguments' count and types fit.
struct Overload {
    std::function<bool(lua_State*)> matches;
    std::function<int(lua_State*)> call;
    std::string (*describe[2])() = {nullptr, nullptr};  // as a static, and as a method (object first)
};

template <class F>
Overload MakeOverload(F f, int first) {
    auto free = AsFree(std::move(f));
    using Fn = decltype(free);
    return Overload{[first](lua_State* L) {
                        return detail::Match(L, first, static_cast<detail::ArgsOf<Fn>*>(nullptr));
                    },
                    Wrap(std::move(free), first),
                    {&detail::Signature<Fn, 0>, &detail::Signature<Fn, 1>}};
}

// "form | form" of an overload set, for the API document.
std::function<std::string()> DescribeOverloads(const std::vector<Overload>& overloads, bool isMethod);

std::function<int(lua_State*)> Dispatch(std::string name, std::vector<Overload> overloads);

// ---------------------------------------------------------------------------------------------
// Describing a class.

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : m_Info(info) {}

    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        m_Info.base = &ClassOf<B>();
        m_Info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }

    // Static function on the class table: CUtility.Md5(s).
    template <class F>
    ClassBuilder& Static(const std::string& name, F f) {
        m_Info.statics[name] = Callable{name, Wrap(std::move(f), 1), false, &detail::Signature<F, 0>};
        return *this;
    }
    // Static function whose overloads are chosen by argument count and type.
    template <class... F>
    ClassBuilder& StaticOverloads(const std::string& name, F... f) {
        std::vector<Overload> overloads{MakeOverload(std::move(f), 1)...};
        auto describe = DescribeOverloads(overloads, false);
        m_Info.statics[name] = Callable{name, Dispatch(name, std::move(overloads)), false, std::move(describe)};
        return *this;
    }
    // Static property: CAppConst.REVIEW_STATE. A setter makes it writable.
    template <class G>
    ClassBuilder& StaticProperty(const std::string& name, G get) {
        m_Info.staticProperties[name] = PropertyInfo{Callable{name, Wrap(std::move(get), 1), false, &detail::ResultName<G>}, {}};
        return *this;
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& name, G get, S set) {
        m_Info.staticProperties[name] = PropertyInfo{Callable{name, Wrap(std::move(get), 1), false, &detail::ResultName<G>},
                                                     Callable{name, Wrap(std::move(set), 1)}};
        return *this;
    }
    template <class V>
    ClassBuilder& Constant(const std::string& name, V value) {
        m_Info.constants[name] = Callable{name,
                                          [value](lua_State* L) {
                                              Traits<detail::Plain<V>>::Push(L, value);
                                              return 1;
                                          },
                                          false, &ScriptTypeName<V>};
        return *this;
    }

    // Instance function, called with a colon: member function pointer or lambda(T&, ...).
    template <class F>
    ClassBuilder& Method(const std::string& name, F f) {
        using Free = decltype(AsFree(std::move(f)));
        m_Info.methods[name] = Callable{name, Wrap(AsFree(std::move(f)), 1), true, &detail::Signature<Free, 1>};
        return *this;
    }
    template <class... F>
    ClassBuilder& MethodOverloads(const std::string& name, F... f) {
        std::vector<Overload> overloads{MakeOverload(std::move(f), 1)...};
        auto describe = DescribeOverloads(overloads, true);
        m_Info.methods[name] = Callable{name, Dispatch(name, std::move(overloads)), true, std::move(describe)};
        return *this;
    }

    // Instance property: a data member pointer (read and write), or getter and setter.
    template <class V>
    ClassBuilder& Property(const std::string& name, V T::*member) {
        return Property(
            name, [member](T& self) -> V { return self.*member; },
            [member](T& self, V value) { self.*member = std::move(value); });
    }
    template <class G>
    ClassBuilder& Property(const std::string& name, G get) {
        using Free = decltype(AsFree(std::move(get)));
        m_Info.properties[name] = PropertyInfo{Callable{name, Wrap(AsFree(std::move(get)), 1), true, &detail::ResultName<Free>}, {}};
        return *this;
    }
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, G get, S set) {
        using Free = decltype(AsFree(std::move(get)));
        m_Info.properties[name] = PropertyInfo{Callable{name, Wrap(AsFree(std::move(get)), 1), true, &detail::ResultName<Free>},
                                               Callable{name, Wrap(AsFree(std::move(set)), 1), true}};
        return *this;
    }
    template <class V>
    ClassBuilder& ReadOnly(const std::string& name, V T::*member) {
        return Property(name, [member](T& self) -> V { return self.*member; });
    }

    // Scripts build the class by calling it: CLoadInfo(). The factory's arguments follow.
    template <class F>
    ClassBuilder& Constructor(F factory) {
        m_Info.constructor = Callable{m_Info.name, Wrap(std::move(factory), 2), false, &detail::Signature<F, 0>};
        return *this;
    }
    // Metamethods of instances (__add, __eq, __tostring, ...), arguments from index 1.
    template <class F>
    ClassBuilder& Meta(const std::string& name, F f) {
        m_Info.metamethods[name] = Callable{name, Wrap(std::move(f), 1)};
        return *this;
    }

private:
    ClassInfo& m_Info;
};

// What an exposure function receives.
class Bindings {
public:
    template <class T>
    ClassBuilder<T> Class(const std::string& name) {
        ClassInfo& info = ClassOf<T>();
        Add(info, name);
        return ClassBuilder<T>(info);
    }
    // An enumeration: a table of named integers.
    void Enum(const std::string& name, std::vector<std::pair<std::string, lua_Integer>> values);

private:
    void Add(ClassInfo& info, const std::string& name);
};

using ExposureFn = void (*)(Bindings&);
struct ExposureRegistration {
    ExposureRegistration(const char* area, ExposureFn fn);
};

// Installs every exposed class into the environment (LuaEnvironment::Create calls it).
LuaResult InstallClasses(LuaEnvironment& env);
// Program-wide list of exposed classes (after the exposures have run).
std::vector<const ClassInfo*> ExposedClasses();
const ClassInfo* FindClass(std::string_view name);

}  // namespace Platform::Lua

#define QUON_LUA_EXPOSURE(Area)                                                              \
    static void QuonLuaExpose_##Area(::Platform::Lua::Bindings& b);                          \
    extern "C" void quon_lua_exposure_##Area() {}                                            \
    static ::Platform::Lua::ExposureRegistration s_QuonLuaExposure_##Area(#Area,             \
                                                                          &QuonLuaExpose_##Area); \
    static void QuonLuaExpose_##Area([[maybe_unused]] ::Platform::Lua::Bindings& b)
