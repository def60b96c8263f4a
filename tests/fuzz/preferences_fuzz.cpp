// The preference store's file, read by a new run of the app.
#include "FuzzSupport.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/loop/Engine.h"

// Writes each input over the store's file in a folder made once per process, then queries the
// store through a freshly reset engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string storage = [] {
        const auto folder = Fuzz::ScratchFolder() / "prefs";
        std::filesystem::create_directories(folder);
        return folder.string();
    }();
    Fuzz::WriteFile(storage + "/" + Platform::Preferences::kFileName, data, size);
    // The storage path is engine state that a reset drops, so it has to be set after this call, on
    // every input.
    Platform::Engine::Reset();
    Platform::Application::Current().SetPersistentDataPath(storage);
    Fuzz::QuietLog quiet;
    auto& prefs = Platform::Preferences::Current();
    prefs.GetString("shouldCopyPersistent");
    prefs.HasKey("");
    return 0;
}
