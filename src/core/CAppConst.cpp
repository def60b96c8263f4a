/*
 * Builds the storage, content and update addresses the framework uses. The server base is kept
 * without trailing slashes, and the control file address is derived from it at start-up and again
 * in SetUpdateServer. Storage paths are put together on each call from the application's current
 * data folder.
 */
#include "core/CAppConst.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/app/Application.h"
#include "platform/loop/Engine.h"

#ifndef QUON_UPDATE_SERVER_URL
#error "QUON_UPDATE_SERVER_URL must be defined by the build"
#endif
#ifndef QUON_ENCODE_KEY
#error "QUON_ENCODE_KEY must be defined by the build"
#endif

namespace Framework {
namespace {

constexpr std::string_view kControlFilePath = "/quon/quon_yomira_gn2/update_control.txt?";

// Removes all trailing slashes, so "host//" becomes "host"; a base of slashes alone becomes empty.
std::string TrimBase(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

std::string& ServerBase() {
    // A function-local static is built on first use, so it does not depend on the initialisation
    // order of other files.
    static std::string base = TrimBase(QUON_UPDATE_SERVER_URL);
    return base;
}

std::string AppFolder() {
    std::string name = CAppConst::APP_NAME;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Platform::Application::Current().PersistentDataPath() + "/" + name + "/";
}

// The constant exists only so that its initialiser registers the reset hook at start-up.
[[maybe_unused]] const bool kResetHooked = [] {
    Platform::Engine::AddResetHook([] { CAppConst::REVIEW_STATE = false; });
    return true;
}();

}  // namespace

const std::string CAppConst::ENCODE_KEY = QUON_ENCODE_KEY;
std::string CAppConst::UPDATE_URL = TrimBase(QUON_UPDATE_SERVER_URL) + std::string(kControlFilePath);
// Must stay below UPDATE_URL: statics in one file are initialised in order of definition, and this
// one copies it.
std::string CAppConst::UPDATE_URL_TEST = CAppConst::UPDATE_URL;
bool CAppConst::REVIEW_STATE = false;

std::string CAppConst::AssetBundleRootPath() { return AppFolder(); }

std::string CAppConst::LuaFilePath() { return AppFolder() + "lua/"; }

std::string CAppConst::DataFileFolderPath() {
    return Platform::Application::Current().PersistentDataPath() + "/data";
}

std::string CAppConst::AppContentPath() {
    const auto& app = Platform::Application::Current();
    switch (app.Platform()) {
        // Android assets lie inside the package archive, so this is a jar URL and not a path that
        // ordinary file functions can open.
        case Platform::AppPlatform::Android: return "jar:file://" + app.DataPath() + "!/assets/";
        case Platform::AppPlatform::IOS: return app.DataPath() + "/Raw/";
        default: return app.DataPath() + "/" + app.ContentFolderName() + "/";
    }
}

std::string CAppConst::HotUrl() {
    using namespace std::chrono;
    const double ms = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    return HotUrlAt(ms);
}

std::string CAppConst::HotUrlAt(double millisecondsSinceEpoch) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const double rounded = std::nearbyint(millisecondsSinceEpoch);
    // 2.5 gives 2 and 3.5 gives 4. Negative values and NaN fail the test and give 0, which avoids
    // an undefined conversion to unsigned.
    const auto value = rounded > 0 ? static_cast<uint64_t>(rounded) : uint64_t{0};
    return UPDATE_URL + std::to_string(value);
}

const std::string& CAppConst::UpdateServer() { return ServerBase(); }

void CAppConst::SetUpdateServer(std::string_view baseAddress) {
    // Change the server through this method: writing UPDATE_URL directly would leave
    // UpdateServer() with the old base.
    ServerBase() = TrimBase(baseAddress);
    UPDATE_URL = ServerBase() + std::string(kControlFilePath);
    UPDATE_URL_TEST = UPDATE_URL;
}

std::string CAppConst::DefaultUpdateServer() { return TrimBase(QUON_UPDATE_SERVER_URL); }

}  // namespace Framework
