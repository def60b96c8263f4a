// update_control.txt as the update screen reads it, for each platform with its own lines.
#include "FuzzSupport.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CResourceList.h"
#include "platform/app/Application.h"
#include "platform/scene/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Framework::CHotUpdate* screen = [] {
        auto object = Platform::SceneObject::Create("update");
        return object->AddComponent<Framework::CHotUpdate>();
    }();
    const std::string text(Fuzz::Text(data, size));
    Fuzz::QuietLog quiet;
    for (auto platform : {Platform::AppPlatform::Android, Platform::AppPlatform::IOS}) {
        Platform::Application::Current().SetPlatform(platform);
        screen->serverVersionCode.clear();
        screen->hotResUrl.clear();
        if (screen->ResoveServerInfo(text) && !text.empty() &&
            (screen->hotResUrl.empty() || !Framework::CVersion::Parse(screen->serverVersionCode)))
            __builtin_trap();  // accepted without the address or version the check goes on with
    }
    return 0;
}
