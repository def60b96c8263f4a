// The shared shape of the SDK bridges that the host answers asynchronously (ads, login): a
// component on a listener object whose name is the address the host sends to. InitSDK stores
// the script receiver (every call replaces the pair) and creates the listener object once
// (SdkCarrier); it survives scene loads. Each host message "ListenCallBack" reaches the
// receiver as (m_LuaTable, text), read at delivery. Before InitSDK no object of that name exists, so a host
// message has no receiver and is dropped by the host layer.
//
// Self supplies kObjectName and may hide OnListenerCreated() and OnCallBack(param), which run
// when the listener object is made and before each callback is forwarded.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/NativeHost.h"
#include "platform/loop/Log.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/Component.h"
#include "services/SdkCarrier.h"

namespace Framework {

template <class Self>
class CYomiraListener : public Platform::Component, public Platform::HostMessageReceiver, public SdkCarrier<Self> {
public:
    static void InitSDK(const Platform::ScriptTable& lt, const Platform::ScriptFunction& func) {
        if (!CYomiraListener::Register(lt, func)) return;
        Self::OnListenerCreated();
        CYomiraListener::m_Go->template AddComponent<Self>();
    }

    // Called by the host (through its message) and reachable from scripts.
    void ListenCallBack(const std::string& param) {
        Self::OnCallBack(param);
        Platform::ScriptFunction fn = CYomiraListener::m_LuaFunc;
        Platform::ScriptTable lt = CYomiraListener::m_LuaTable;
        Platform::LuaResult r = fn.Call(lt, param);
        if (!r && fn) Platform::Log::Error(r.Describe());
    }

    void OnHostMessage(std::string_view method, const std::string& payload) override {
        if (method == Platform::NativeHost::kListenMethod) ListenCallBack(payload);
    }

protected:
    static void OnListenerCreated() {}
    static void OnCallBack(const std::string&) {}
};

}  // namespace Framework
