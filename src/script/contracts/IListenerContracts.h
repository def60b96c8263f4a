// Listener contracts. A component handed a script table reads its field "this" and calls these
// on it, with that listener table first; an absent field means "no listener" (the component
// then calls nothing).
#pragma once

#include <memory>

#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptValue.h"

namespace Framework {

class Item;  // an item of the virtual list
using ItemPtr = std::shared_ptr<Item>;

// The virtual list's listener; the list calls onItemShow and onItemHide, never onItemRefresh.
class IUIListListening {
public:
    virtual ~IUIListListening() = default;
    virtual Platform::LuaResult onItemShow(const ItemPtr& item) = 0;
    virtual Platform::LuaResult onItemHide(const ItemPtr& item) = 0;
    virtual Platform::LuaResult onItemRefresh(const ItemPtr& item) = 0;
};

// A page's listener of its enter and exit animations.
class ILuaCombinationAnimation {
public:
    virtual ~ILuaCombinationAnimation() = default;
    virtual Platform::LuaResult enterCall() = 0;
    virtual Platform::LuaResult exitCall() = 0;
};

// A script callback. Registered with an owner table it receives the owner first, then the
// payload; without one, the payload only. The payload is what the calling part defines (the
// tweened object or value, the event parameter array, the load-completion values, the
// server-time text; nothing for button, pointer and slide callbacks).
class IScriptCallback {
public:
    virtual ~IScriptCallback() = default;
    virtual Platform::LuaResult Call(const Platform::ScriptArray& payload) = 0;
    virtual bool HasOwner() const = 0;
};

}  // namespace Framework
