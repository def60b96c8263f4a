// Script view of the script host: CLuaMgr, CLuaBridge, CDelayCallBack.
#include "platform/lua/LuaBind.h"
#include "script/CDelayCallBack.h"
#include "script/CLuaBridge.h"
#include "script/CLuaMgr.h"

QUON_LUA_EXPOSURE(Script) {
    using namespace Framework;
    // Bound because GetLuaEnv below returns this type; scripts can only ask whether it is open.
    b.Class<Platform::LuaEnvironment>("LuaEnvironment")
        .Property("isOpen", [](Platform::LuaEnvironment& e) { return e.IsOpen(); });
    // Scripts may start or end the environment, but the frame calls and ReloadModule stay on the
    // C++ side.
    b.Class<CLuaMgr>("CLuaMgr")
        .Base<Platform::Component>()
        .StaticProperty("Instance", [] { return &CLuaMgr::Instance(); })
        .Method("Init", &CLuaMgr::Init)
        .Method("Dispose", &CLuaMgr::Dispose)
        .Method("GetLuaEnv", &CLuaMgr::GetLuaEnv);
    // Static entries only, as the class cannot be constructed.
    b.Class<CLuaBridge>("CLuaBridge")
        .Static("Init", &CLuaBridge::Init)
        .Static("Dispose", &CLuaBridge::Dispose)
        .Static("GetLanguage", &CLuaBridge::GetLanguage);
    // The timer fields are not bound, so scripts arm a callback through AddDelayCallBack alone.
    b.Class<CDelayCallBack>("CDelayCallBack")
        .Base<Platform::Component>()
        .Static("AddDelayCallBack", &CDelayCallBack::AddDelayCallBack);
}
