// What the framework requires of the scripts, as C++ views. Each operation calls the script
// table's function of the same name with the table itself first; the binding layer implements
// the views over script tables, tests may implement them in C++. Every call reports whether it
// succeeded instead of throwing, so a script error never unwinds framework code.
#pragma once

#include "platform/lua/LuaEnvironment.h"

namespace Framework {

// The script main table, the global `luaMain` left by requiring the module "luaMain".
class ILuaMain {
public:
    virtual ~ILuaMain() = default;
    // Once, at the end of start-up.
    virtual Platform::LuaResult init() = 0;
    // Every frame, onCoUpdate right after onUpdate.
    virtual Platform::LuaResult onUpdate() = 0;
    virtual Platform::LuaResult onCoUpdate() = 0;
    // Every physics step.
    virtual Platform::LuaResult onFixedUpdate() = 0;
    // After all per-frame updates.
    virtual Platform::LuaResult onLateUpdate() = 0;
};

}  // namespace Framework
