// Script view of the framework core: CAppConst, CUtility, CSceneObjectPoolMgr, CSceneObjectPool.
// Byte arrays are Lua strings; CUtility's failures reach the script as Lua errors.
#include "core/CAppConst.h"
#include "core/CSceneObjectPoolMgr.h"
#include "core/CUtility.h"
#include "platform/lua/LuaBind.h"

// The quoted names are what scripts see, and they are independent of the C++ names: renaming a C++
// member leaves scripts working, while changing a string breaks them with no compile error.
QUON_LUA_EXPOSURE(Core) {
    using namespace Framework;
    // Constant takes its value once, when this binding runs, while StaticProperty is given a
    // function to call. Anything that can change during a run therefore belongs under
    // StaticProperty. REVIEW_STATE also has a setter, so a script's assignment changes the C++
    // variable itself. The path functions read like fields in a script, whereas HotUrl is a
    // function to call.
    b.Class<CAppConst>("CAppConst")
        .Constant("DEBUG_MODE", CAppConst::DEBUG_MODE)
        .Constant("UPDATE_MODE", CAppConst::UPDATE_MODE)
        .Constant("ENCODE_LUA", CAppConst::ENCODE_LUA)
        .Constant("ENCODE_KEY", CAppConst::ENCODE_KEY)
        .Constant("APP_NAME", std::string(CAppConst::APP_NAME))
        .Constant("GAME_FRAME", CAppConst::GAME_FRAME)
        .Constant("RES_MUSIC_PREFIX", std::string(CAppConst::RES_MUSIC_PREFIX))
        .Constant("RES_SOUND_PREFIX", std::string(CAppConst::RES_SOUND_PREFIX))
        // the update addresses follow the run's server setting, so they are read anew
        .StaticProperty("UPDATE_URL", [] { return CAppConst::UPDATE_URL; })
        .StaticProperty("UPDATE_URL_TEST", [] { return CAppConst::UPDATE_URL_TEST; })
        .StaticProperty("REVIEW_STATE", [] { return CAppConst::REVIEW_STATE; },
                        [](bool v) { CAppConst::REVIEW_STATE = v; })
        .StaticProperty("AssetBundleRootPath", &CAppConst::AssetBundleRootPath)
        .StaticProperty("LuaFilePath", &CAppConst::LuaFilePath)
        .StaticProperty("DataFileFolderPath", &CAppConst::DataFileFolderPath)
        .StaticProperty("AppContentPath", &CAppConst::AppContentPath)
        .Static("HotUrl", &CAppConst::HotUrl);

    // A function pointer does not carry default arguments, so the defaults declared in CUtility do
    // not come along with these entries. IsTouchOnUI is wrapped in a lambda that takes the handle
    // by value and always passes it on; a null handle asks about the UI in general. NetAvailable
    // is a property here, though a function in C++.
    b.Class<CUtility>("CUtility")
        .Static("Md5", &CUtility::Md5)
        .Static("Md5file", &CUtility::Md5file)
        .Static("LenOfFile", &CUtility::LenOfFile)
        .Static("DesEncrypt", &CUtility::DesEncrypt)
        .Static("DesDecrypt", &CUtility::DesDecrypt)
        .Static("String2Bytes", &CUtility::String2Bytes)
        .Static("Bytes2String", &CUtility::Bytes2String)
        .Static("String2Binary", &CUtility::String2Binary)
        .Static("String2Base64", &CUtility::String2Base64)
        .Static("Base642String", &CUtility::Base642String)
        .Static("SaveFile", &CUtility::SaveFile)
        .Static("ReadFile", &CUtility::ReadFile)
        .Static("IsTouchOnUI", [](Platform::Handle<Platform::SceneObject> go) { return CUtility::IsTouchOnUI(go); })
        .Static("GetLocalVersion", &CUtility::GetLocalVersion)
        .Static("GetPlatform", &CUtility::GetPlatform)
        .Static("CallNativeFunc", &CUtility::CallNativeFunc)
        .Static("CallNativeFuncReturnValue", &CUtility::CallNativeFuncReturnValue)
        .Static("NativeCopyText", &CUtility::NativeCopyText)
        .Static("GoToAppSetting", &CUtility::GoToAppSetting)
        .StaticProperty("NetAvailable", &CUtility::NetAvailable);

    // Assigning maxCount goes through SetMaxCount and so trims at once: with 4 objects cached,
    // setting it to 2 destroys two of them. Clear called here does not remove the pool from the
    // manager, which would go on finding it under its name; ClearSceneObjectPool does both.
    b.Class<CSceneObjectPool>("CSceneObjectPool")
        .Method("Allocate", &CSceneObjectPool::Allocate)
        .Method("Recycle", [](CSceneObjectPool& p, SceneObjectRef o) { return p.Recycle(std::move(o)); })
        .Method("Clear", &CSceneObjectPool::Clear)
        .Property("poolName", [](CSceneObjectPool& p) { return p.poolName(); })
        .Property("maxCount", [](CSceneObjectPool& p) { return p.maxCount(); },
                  [](CSceneObjectPool& p, int v) { p.SetMaxCount(v); });
    // Instance is looked up through a getter, and the raw pointer it returns does not own the
    // manager, so it must not be used after Engine::Reset(). CreatePoolRoot only makes a node
    // under "Pools": it registers nothing, and CheckIsExistPool stays false for that name until
    // CreateSceneObjectPool is called.
    b.Class<CSceneObjectPoolMgr>("CSceneObjectPoolMgr")
        .StaticProperty("Instance", [] { return &CSceneObjectPoolMgr::Instance(); })
        .Method("OnSingletonInit", &CSceneObjectPoolMgr::OnSingletonInit)
        .Method("CreateSceneObjectPool", &CSceneObjectPoolMgr::CreateSceneObjectPool)
        .Method("Allocate", &CSceneObjectPoolMgr::Allocate)
        .Method("Recycle", &CSceneObjectPoolMgr::Recycle)
        .Method("ClearSceneObjectPool", &CSceneObjectPoolMgr::ClearSceneObjectPool)
        .Method("CreatePoolRoot", &CSceneObjectPoolMgr::CreatePoolRoot)
        .Method("CheckIsExistPool", &CSceneObjectPoolMgr::CheckIsExistPool);
}
