/*
 * Keeps one shared view of the scripts' configuration table and sends text lookups through it.
 * Init takes the table from CLuaMgr's current environment, so it has to run again after that
 * environment or the global is replaced. A failed lookup is logged and yields an empty text.
 */
#include "script/CLuaBridge.h"

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "script/CLuaContracts.h"
#include "script/CLuaMgr.h"

namespace Framework {

std::shared_ptr<IConfigManager> CLuaBridge::m_ConfigMgr;

void CLuaBridge::Init() {
    // Keeps repeated Init calls from adding the reset hook again.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Platform::Engine::AddResetHook([] { m_ConfigMgr.reset(); });
    }
    Platform::LuaEnvironmentPtr env = CLuaMgr::Instance().GetLuaEnv();
    Platform::ScriptTable table = env ? Platform::ScriptTable::Global(*env, "configMgr") : Platform::ScriptTable();
    m_ConfigMgr = table ? std::make_shared<CConfigManagerTable>(std::move(table)) : nullptr;
}

std::string CLuaBridge::GetLanguage(int id) {
    if (!m_ConfigMgr) return {};
    std::shared_ptr<IConfigManager> config = m_ConfigMgr;  // the script may call Dispose
    IConfigManager::Text r = config->getLanguage(id);
    if (!r) Platform::Log::Error(r.Describe());
    return r.text;
}

void CLuaBridge::Dispose() { m_ConfigMgr.reset(); }

}  // namespace Framework
