// The preference store's file, read by a new run of the app.
#include <fstream>

#include "FuzzSupport.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/loop/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string storage = (Fuzz::ScratchFolder() / "prefs").string();
    std::filesystem::create_directories(storage);
    {
        std::ofstream out(storage + "/" + Platform::Preferences::kFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Platform::Engine::Reset();
    Platform::Application::Current().SetPersistentDataPath(storage);
    Fuzz::QuietLog quiet;
    auto& prefs = Platform::Preferences::Current();
    prefs.GetString("shouldCopyPersistent");
    prefs.HasKey("");
    return 0;
}
