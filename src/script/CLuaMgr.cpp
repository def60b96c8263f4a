#include "script/CLuaMgr.h"

#include <fstream>
#include <sstream>

#include "core/CAppConst.h"
#include "platform/loop/Log.h"
#include "script/CLuaBridge.h"

namespace Framework {

Platform::Handle<CLuaMgr> CLuaMgr::s_Instance;

void CLuaMgr::Init() {
    m_LuaEnv = Platform::LuaEnv::Create();
    Platform::LuaEnvPtr env = m_LuaEnv;  // a script may call Init or Dispose while we run
    m_LuaMain.Reset();
    env->SetLoader([this](std::string& fileName) { return CustomLuaFilePath(fileName); });
    Platform::LuaResult r = env->RunChunk("require 'luaMain'", "chunk");
    if (!r) throw Platform::LuaError(r.Describe());
    if (m_LuaEnv != env) return;  // luaMain replaced or ended the environment itself
    m_LuaMain = Platform::ScriptTable::Global(*env, "luaMain");
    if (!m_LuaMain) return;
    r = m_LuaMain.CallMethod("init");
    if (!r) throw Platform::LuaError(r.Describe());
}

std::optional<std::string> CLuaMgr::CustomLuaFilePath(std::string& fileName) {
    std::string path = CAppConst::LuaFilePath() + fileName + ".lua";
    fileName = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Platform::Log::Error("lua file is non-exist : " + path);
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void CLuaMgr::Dispose() {
    if (m_LuaEnv) {
        m_LuaEnv->Dispose();
        m_LuaEnv.reset();
    }
    m_LuaMain.Reset();
    CLuaBridge::Dispose();
}

bool CLuaMgr::CallMainChecked(const char* function) {
    if (!m_LuaMain) return false;
    // The call keeps its environment alive itself; a Dispose or Init inside only replaces
    // the member after the handle's last use.
    Platform::LuaResult r = m_LuaMain.CallMethod(function);
    if (!r) Platform::Log::Error(r.Describe());
    return r.ok;
}

void CLuaMgr::CallMain(const char* function) { CallMainChecked(function); }

void CLuaMgr::CallFrame() {
    if (CallMainChecked("onUpdate")) CallMain("onCoUpdate");
}

void CLuaMgr::OnUpdate() { CallFrame(); }

void CLuaMgr::OnFixedUpdate() { CallMain("onFixedUpdate"); }
void CLuaMgr::OnLateUpdate() { CallMain("onLateUpdate"); }

void CLuaMgr::OnDestroy() {
    // The node is gone: end the environment so nothing calls into it from a dead manager.
    if (m_LuaEnv) Dispose();
}

}  // namespace Framework
