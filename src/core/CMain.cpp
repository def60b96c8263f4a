#include "core/CMain.h"

#include <exception>

#include "actions/CActionMgr.h"
#include "platform/loop/Engine.h"
#include "platform/scene/ComponentRegistry.h"

// ---- start-up managers (one include per slot) ----
#include "audio/CAudioMgr.h"
#include "events/CEventMgr.h"
#include "resources/CResourceMgr.h"
#include "script/CLuaMgr.h"
// ---- end of start-up managers ----

namespace Framework {
// Scene data places CMain on the main object.
void RegisterMainComponents() {
    Platform::ComponentRegistry::Register<CMain>("CMain");
}

Platform::Handle<CMain> CMain::Instance;

void CMain::OnCreate() {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Platform::Engine::AddResetHook([] { Instance.Reset(); });
    }
    Instance = Platform::Handle<CMain>(this);
    StartFramework();
}

void CMain::Init() { StartFramework(); }

void CMain::OnUpdate() { CActionMgr::Instance().Update(); }

// Fixed slots: each manager's Init goes into its own line, so the order never changes. The
// script host comes last, so the scripts' init finds every other manager ready.
void CMain::StartFramework() {
    m_StartFailure.clear();
    try {
        StartManagers();
    } catch (const std::exception& e) {
        m_StartFailure = e.what();  // still escapes: the sequence stops here
        throw;
    }
    // The sequence has run, but a game without its main table does nothing: a failed start all
    // the same for whoever judges a new resource set.
    if (CLuaMgr::Instance().GetLuaEnv() && !CLuaMgr::Instance().LuaMain())
        m_StartFailure = "require 'luaMain' left no global table luaMain";
}

void CMain::StartManagers() {
    CActionMgr::Instance().Init();  // 1. actions
    CEventMgr::Instance().Init();   // 2. events
    CResourceMgr::Instance().Init();  // 3. resources
    CAudioMgr::Instance().Init();    // 4. audio
    CLuaMgr::Instance().Init();      // 5. script
    m_IsInitFramework = true;       // 6. done
}

}  // namespace Framework
