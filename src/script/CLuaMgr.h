// The Lua host: creates the script environment, installs the framework's loader (modules are
// read from CAppConst::LuaFilePath() as name + ".lua", the name used unchanged), requires
// "luaMain" and drives the script main table every frame.
//
// Failure rules: an error while requiring luaMain or in its init reaches the caller of Init as
// a LuaError (the start-up sequence stops there); an error in a per-frame function is logged
// and the frame goes on (onCoUpdate is skipped in a frame whose onUpdate failed). Dispose()
// called by a script closes the environment once the running script call has returned.
#pragma once

#include <optional>
#include <string>

#include "core/CMgrBase.h"
#include "platform/lua/ScriptRef.h"
#include "script/CLuaContracts.h"

namespace Framework {

class CLuaMgr : public CMgrBase {
public:
    static Platform::Handle<CLuaMgr> s_Instance;
    static CLuaMgr& Instance() { return NodeInstance<CLuaMgr>(s_Instance, "CLuaManager"); }

    // A new environment; the old one stays alive while anything still refers to it.
    // Throws Platform::LuaError when luaMain cannot be required or its init fails, and refuses
    // (std::runtime_error, a Lua error for a script) to run inside another Init.
    void Init();
    void Dispose();
    Platform::LuaEnvironmentPtr GetLuaEnv() const { return m_LuaEnvironment; }
    // The script main table (empty before Init, after Dispose, or without a global luaMain).
    Platform::ScriptTable LuaMain() const { return m_LuaMain ? m_LuaMain->Table() : Platform::ScriptTable(); }
    // The per-frame calls: onUpdate, then onCoUpdate unless onUpdate failed.
    void CallFrame();
    // Runs a required module's file again, between frames: what the chunk returns replaces
    // package.loaded[name], then luaMain's onReload(self, name) runs when it has one. A module
    // never required is left to its first require. False (logged) when the file cannot be read,
    // does not compile or raises while it runs: the running module stays as it was.
    bool ReloadModule(const std::string& name);
    // Tells the game that something it loaded was replaced (a bundle whose next request reads
    // the new file): luaMain's onReload(self, name), when it has one.
    void NotifyReload(const std::string& name);

protected:
    void OnUpdate() override;
    void OnFixedUpdate() override;
    void OnLateUpdate() override;
    void OnDestroy() override;

private:
    // The loader: path = LuaFilePath + name + ".lua"; fileName becomes that path.
    std::optional<std::string> CustomLuaFilePath(std::string& fileName);
    bool CallMain(Platform::LuaResult (CLuaMainTable::*function)());

    Platform::LuaEnvironmentPtr m_LuaEnvironment;
    std::shared_ptr<CLuaMainTable> m_LuaMain;  // the ILuaMain view of the table
    bool m_InInit = false;
};

}  // namespace Framework
