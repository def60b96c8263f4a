#include "script/CLuaBridge.h"

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "script/CLuaMgr.h"

namespace Framework {

Platform::ScriptTable CLuaBridge::m_ConfigMgr;

void CLuaBridge::Init() {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Platform::Engine::AddResetHook([] { m_ConfigMgr.Reset(); });
    }
    Platform::LuaEnvPtr env = CLuaMgr::Instance().GetLuaEnv();
    m_ConfigMgr = env ? Platform::ScriptTable::Global(*env, "configMgr") : Platform::ScriptTable();
}

std::string CLuaBridge::GetLanguage(int id) {
    if (!m_ConfigMgr) return {};
    auto r = m_ConfigMgr.CallMethodFor<std::string>("getLanguage", id);
    if (!r) Platform::Log::Error(r.Describe());
    return r.value.value_or(std::string());
}

void CLuaBridge::Dispose() { m_ConfigMgr.Reset(); }

}  // namespace Framework
