// Script view of the event bus. A script handler receives the parameter array (nil when there
// is none); an error inside it ends the broadcast and reaches the broadcaster (a script sees it
// as a Lua error). A handler whose environment has ended is skipped (the call logs that).
#include "events/CEventMgr.h"
#include "platform/loop/Log.h"
#include "platform/lua/ScriptRef.h"

namespace {

Framework::EventCallback ScriptHandler(Platform::ScriptFunction fn) {
    return [fn = std::move(fn)](const Platform::ScriptParams& params) {
        bool live = static_cast<bool>(fn);  // a call through an ended environment logs by itself
        Platform::LuaResult r = fn.Call(params);
        if (!r && live) throw Platform::LuaError(r.Describe());
    };
}

}  // namespace

QUON_LUA_EXPOSURE(Events) {
    using namespace Framework;
    b.Class<CEventMgr>("CEventMgr")
        .Base<Platform::Component>()
        .StaticProperty("Instance", [] { return &CEventMgr::Instance(); })
        .Method("Init", &CEventMgr::Init)
        .Method("RegisterEvent",
                [](CEventMgr& mgr, int key, Platform::ScriptFunction fn, Platform::ScriptParams params) {
                    if (!fn) throw Platform::LuaError("RegisterEvent needs a handler function");
                    return mgr.RegisterEvent(key, ScriptHandler(std::move(fn)), std::move(params));
                })
        .Method("RemoveByUniqueId", &CEventMgr::RemoveByUniqueId)
        .Method("RemoveByEventKey", &CEventMgr::RemoveByEventKey)
        .Method("BroadcastEvent",
                [](CEventMgr& mgr, int key, std::optional<bool> isRemove, Platform::ScriptParams params) {
                    mgr.BroadcastEvent(key, isRemove.value_or(false), params);
                })
        .Method("Clear", &CEventMgr::Clear);
}
