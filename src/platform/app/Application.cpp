/*
 * Holds the app's paths, platform and device details as an engine service, with defaults taken
 * from the environment, the working folder and the system name when the service is built. The path
 * setters cut trailing slashes so that callers can append "/" and a name. Opening a URL here only
 * logs and records it.
 */
#include "platform/app/Application.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>

#include "platform/loop/Log.h"

namespace Platform {
namespace {

// Stops at one character, so the root "/" stays "/", while "/data//" becomes "/data".
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string DefaultPersistentDataPath() {
    // A variable that is set but empty counts as unset and falls through to the next choice, the
    // last being the temporary folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return StripTrailingSlashes(xdg) + "/quon";
    if (const char* home = std::getenv("HOME"); home && *home) return StripTrailingSlashes(home) + "/.local/share/quon";
    return (std::filesystem::temp_directory_path() / "quon").string();
}

std::string DefaultDeviceModel() {
    utsname u{};
    if (uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
    return "Desktop";
}

}  // namespace

std::optional<AppPlatform> ParseAppPlatform(std::string_view word) {
    if (word == "android") return AppPlatform::Android;
    if (word == "ios") return AppPlatform::IOS;
    if (word == "editor") return AppPlatform::WindowsEditor;
    if (word == "other") return AppPlatform::Other;
    return std::nullopt;
}

const char* AppPlatformName(AppPlatform platform) {
    switch (platform) {
        case AppPlatform::Android: return "android";
        case AppPlatform::IOS: return "ios";
        case AppPlatform::WindowsEditor: return "editor";
        case AppPlatform::Other: return "other";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "other";
}

Application::Application(Engine&)
    : m_PersistentDataPath(DefaultPersistentDataPath()),
      m_DataPath(std::filesystem::current_path().string()),
      m_DeviceModel(DefaultDeviceModel()) {}

Application& Application::Current() { return Engine::Current().Service<Application>(); }

void Application::SetPersistentDataPath(std::string path) { m_PersistentDataPath = StripTrailingSlashes(std::move(path)); }

void Application::SetDataPath(std::string path) { m_DataPath = StripTrailingSlashes(std::move(path)); }

void Application::SetContentFolderName(std::string name) { m_ContentFolderName = std::move(name); }

// The path is made absolute first, so a bare relative name still has a parent. With working folder
// "/work", "game/content/" becomes "/work/game/content/"; its empty last part is dropped, giving
// data path "/work/game" and folder name "content".
void Application::SetContentFolder(std::string_view folder) {
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(folder)).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "dir/" names dir
    m_DataPath = StripTrailingSlashes(p.parent_path().string());
    m_ContentFolderName = p.filename().string();
}

void Application::OpenURL(std::string_view url) {
    Log::Info("Open URL: " + std::string(url));
    m_OpenedURLs.emplace_back(url);
}

}  // namespace Platform
