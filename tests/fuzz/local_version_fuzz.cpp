// A version.txt in the storage folder, read as the app reads it (byte-order mark dropped,
// invalid UTF-8 replaced) and then parsed as a version.
#include "FuzzSupport.h"
#include "core/CAppConst.h"
#include "core/CUtility.h"
#include "hotupdate/CResourceList.h"
#include "platform/app/Application.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Platform::Application::Current().SetPersistentDataPath((Fuzz::ScratchFolder() / "storage").string());
        std::filesystem::create_directories(Framework::CAppConst::AssetBundleRootPath());
        return true;
    }();
    (void)ready;
    Fuzz::WriteFile(Framework::CAppConst::AssetBundleRootPath() + "version.txt", data, size);
    const std::string text = Framework::CUtility::GetLocalVersion();
    Framework::CVersion::Parse(text);
    return 0;
}
