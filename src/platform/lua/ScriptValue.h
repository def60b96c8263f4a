// The value type that crosses between scripts and framework code (event parameters, host
// payloads): nil, booleans, integers, floats, strings, tables and functions by reference, and
// engine objects by handle.
//
// Tables and functions are opaque here: the binding layer derives a ScriptObject that holds the
// script-side reference, and shares it by std::shared_ptr, so the value keeps the table or
// function alive for as long as any copy of the value exists. Code that only carries values
// (the event bus) never needs the binding layer.
//
// A parameter list can be absent (no array at all) or present and empty; ScriptParams keeps the
// two apart (std::nullopt versus an empty ScriptArray).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/scene/Handle.h"

namespace Platform {

// A table or function held in a script environment; the binding layer supplies the concrete kind.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;
    // Whether the two refer to the same script-side value (two holders may share one table).
    virtual bool SameAs(const ScriptObject& other) const { return this == &other; }
};

using ScriptObjectPtr = std::shared_ptr<const ScriptObject>;

struct ScriptTableRef {
    ScriptObjectPtr object;
};
struct ScriptFunctionRef {
    ScriptObjectPtr object;
};

enum class ScriptType { Nil, Boolean, Integer, Float, String, Table, Function, Object };

class ScriptValue {
public:
    ScriptValue() = default;
    ScriptValue(std::nullptr_t) {}
    ScriptValue(bool b) : m_Value(b) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    ScriptValue(I i) : m_Value(static_cast<int64_t>(i)) {}
    ScriptValue(double d) : m_Value(d) {}
    ScriptValue(float f) : m_Value(static_cast<double>(f)) {}
    ScriptValue(std::string s) : m_Value(std::move(s)) {}
    ScriptValue(std::string_view s) : m_Value(std::string(s)) {}
    ScriptValue(const char* s) : m_Value(std::string(s)) {}
    ScriptValue(ScriptTableRef t) : m_Value(std::move(t)) {}
    ScriptValue(ScriptFunctionRef f) : m_Value(std::move(f)) {}
    ScriptValue(Handle<EngineObject> h) : m_Value(h) {}
    template <class T>
        requires(std::is_base_of_v<EngineObject, T> && !std::is_same_v<T, EngineObject>)
    ScriptValue(Handle<T> h) : m_Value(Handle<EngineObject>(h)) {}

    ScriptType Type() const { return static_cast<ScriptType>(m_Value.index()); }
    bool IsNil() const { return Type() == ScriptType::Nil; }
    bool IsBoolean() const { return Type() == ScriptType::Boolean; }
    bool IsInteger() const { return Type() == ScriptType::Integer; }
    bool IsFloat() const { return Type() == ScriptType::Float; }
    bool IsNumber() const { return IsInteger() || IsFloat(); }
    bool IsString() const { return Type() == ScriptType::String; }
    bool IsTable() const { return Type() == ScriptType::Table; }
    bool IsFunction() const { return Type() == ScriptType::Function; }
    bool IsObject() const { return Type() == ScriptType::Object; }

    // Typed reads: nullptr / nullopt when the value is of another type.
    std::optional<bool> AsBoolean() const { return Read<bool>(); }
    std::optional<int64_t> AsInteger() const { return Read<int64_t>(); }
    // Integers read as numbers too (as in the script language).
    std::optional<double> AsNumber() const {
        if (auto i = std::get_if<int64_t>(&m_Value)) return static_cast<double>(*i);
        return Read<double>();
    }
    const std::string* AsString() const { return std::get_if<std::string>(&m_Value); }
    const ScriptTableRef* AsTable() const { return std::get_if<ScriptTableRef>(&m_Value); }
    const ScriptFunctionRef* AsFunction() const { return std::get_if<ScriptFunctionRef>(&m_Value); }
    // The engine object's handle (null handle when the value is not an object).
    Handle<EngineObject> AsObject() const {
        auto h = std::get_if<Handle<EngineObject>>(&m_Value);
        return h ? *h : Handle<EngineObject>();
    }
    template <class T>
    Handle<T> AsObject() const {
        return HandleCast<T>(AsObject());
    }

    // Script truthiness: only nil and false are false.
    bool Truthy() const {
        if (IsNil()) return false;
        if (auto b = std::get_if<bool>(&m_Value)) return *b;
        return true;
    }

    // Raw equality: same type and value; tables and functions by identity; objects by handle.
    bool operator==(const ScriptValue& other) const {
        if (m_Value.index() != other.m_Value.index()) return false;
        if (auto t = AsTable()) return Same(t->object, other.AsTable()->object);
        if (auto f = AsFunction()) return Same(f->object, other.AsFunction()->object);
        return std::visit(
            [&](const auto& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, ScriptTableRef> || std::is_same_v<T, ScriptFunctionRef>)
                    return false;
                else
                    return a == std::get<T>(other.m_Value);
            },
            m_Value);
    }

private:
    template <class T>
    std::optional<T> Read() const {
        if (auto p = std::get_if<T>(&m_Value)) return *p;
        return std::nullopt;
    }
    static bool Same(const ScriptObjectPtr& a, const ScriptObjectPtr& b) {
        if (!a || !b) return a == b;
        return a == b || a->SameAs(*b);
    }

    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, ScriptTableRef,
                                 ScriptFunctionRef, Handle<EngineObject>>;
    Storage m_Value;
};

using ScriptArray = std::vector<ScriptValue>;
// A parameter list: std::nullopt is "no array", distinct from an array of zero values.
using ScriptParams = std::optional<ScriptArray>;

}  // namespace Platform
