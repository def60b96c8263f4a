#include "script/CLuaMgr.h"

#include "platform/loop/Trace.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/CAppConst.h"
#include "platform/loop/Log.h"
#include "script/CLuaBridge.h"

namespace Framework {

Platform::Handle<CLuaMgr> CLuaMgr::s_Instance;

void CLuaMgr::Init() {
    // An Init from the scripts it runs (init, a load callback, a finalizer) would nest without end.
    if (m_InInit) throw std::runtime_error("CLuaMgr.Init cannot be called while Init runs");
    m_InInit = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_InInit};
    m_LuaEnvironment = Platform::LuaEnvironment::Create();
    Platform::LuaEnvironmentPtr env = m_LuaEnvironment;  // a script may call Init or Dispose while we run
    m_LuaMain.reset();
    env->SetLoader([this](std::string& fileName) { return CustomLuaFilePath(fileName); });
    // Tracebacks name scripts by their path inside the resource set: lua/luaMain.lua:30.
    env->SetChunkFolder(CAppConst::AssetBundleRootPath());
    Platform::LuaResult r;
    {
        Platform::Trace::Scope slice("require luaMain");
        r = env->RunChunk("require 'luaMain'", "chunk");
    }
    if (!r) throw Platform::LuaError(r.Describe());
    if (m_LuaEnvironment != env) return;  // luaMain replaced or ended the environment itself
    Platform::ScriptTable table = Platform::ScriptTable::Global(*env, "luaMain");
    if (!table) return;
    m_LuaMain = std::make_shared<CLuaMainTable>(std::move(table));
    std::shared_ptr<ILuaMain> main = m_LuaMain;
    {
        Platform::Trace::Scope slice("init");
        r = main->init();
    }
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
    if (m_LuaEnvironment) {
        m_LuaEnvironment->Dispose();
        m_LuaEnvironment.reset();
    }
    m_LuaMain.reset();
    CLuaBridge::Dispose();
}

namespace {
bool Logged(const Platform::LuaResult& r) {
    if (!r) Platform::Log::Error(r.Describe());
    return r.ok;
}
}  // namespace

bool CLuaMgr::CallMain(Platform::LuaResult (CLuaMainTable::*function)()) {
    if (!m_LuaMain || !m_LuaMain->Table()) return false;
    std::shared_ptr<CLuaMainTable> main = m_LuaMain;  // a Dispose or Init inside drops the member
    return Logged((main.get()->*function)());
}

void CLuaMgr::CallFrame() {
    if (!m_LuaMain || !m_LuaMain->Table()) return;
    std::shared_ptr<CLuaMainTable> main = m_LuaMain;  // a Dispose or Init inside drops the member
    {
        Platform::Trace::Scope slice("onUpdate");
        if (!Logged(main->onUpdate())) return;
    }
    Platform::Trace::Scope slice("onCoUpdate");
    if (m_LuaMain != main) {
        CallMain(&CLuaMainTable::onCoUpdate);  // onUpdate ended or replaced luaMain
        return;
    }
    if (main->Table()) Logged(main->onCoUpdate());  // unless the script disposed its environment
}

bool CLuaMgr::ReloadModule(const std::string& name) {
    Platform::LuaEnvironmentPtr env = m_LuaEnvironment;  // onReload may end or replace it
    if (!env) return false;
    const std::optional<Platform::LuaResult> reloaded = env->ReloadModule(name);
    if (!reloaded) return false;
    if (!*reloaded) {
        Platform::Log::Error("reload of lua module " + name + " refused: " + reloaded->Describe());
        return false;
    }
    Platform::Log::Info("reloaded lua module " + name);
    if (name == "luaMain") {  // the chunk may have made a new main table
        Platform::ScriptTable table = Platform::ScriptTable::Global(*env, "luaMain");
        if (table && (!m_LuaMain || !(m_LuaMain->Table() == table))) {
            if (m_LuaMain)
                Platform::Log::Warning("luaMain made a new luaMain table: what the game kept in the old one is gone "
                                       "(luaMain = luaMain or {} keeps it across a reload)");
            m_LuaMain = std::make_shared<CLuaMainTable>(std::move(table));
        }
    }
    NotifyReload(name);
    return true;
}

void CLuaMgr::NotifyReload(const std::string& name) {
    if (m_LuaMain && m_LuaMain->Table().Function("onReload")) {
        std::shared_ptr<CLuaMainTable> main = m_LuaMain;
        Logged(main->Table().CallMethodHeld("onReload", name));
    }
}

void CLuaMgr::OnUpdate() { CallFrame(); }
void CLuaMgr::OnFixedUpdate() {
    Platform::Trace::Scope slice("onFixedUpdate");
    CallMain(&CLuaMainTable::onFixedUpdate);
}
void CLuaMgr::OnLateUpdate() {
    Platform::Trace::Scope slice("onLateUpdate");
    CallMain(&CLuaMainTable::onLateUpdate);
}

void CLuaMgr::OnDestroy() {
    // The node is gone: end the environment so nothing calls into it from a dead manager.
    if (m_LuaEnvironment) Dispose();
}

}  // namespace Framework
