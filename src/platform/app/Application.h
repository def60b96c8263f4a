// The app's view of its device and installation: storage and content paths, the platform it
// runs on, its version, the device model, network reachability and the system URL handler.
//
// An engine service, so every value is settable for a run (`quon run` options, tests) and an
// Engine::Reset() brings back the defaults. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/Engine.h"

namespace Platform {

enum class AppPlatform { Android, IOS, WindowsEditor, Other };

// "android", "ios", "editor", "other" (the `quon run --platform` words).
std::optional<AppPlatform> ParseAppPlatform(std::string_view word);
const char* AppPlatformName(AppPlatform platform);

enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

class Application : public EngineService {
public:
    explicit Application(Engine& engine);
    static Application& Current();

    // The app's persistent storage folder (no trailing slash). Default: the user's data folder
    // ($XDG_DATA_HOME or ~/.local/share) + "/quon".
    const std::string& PersistentDataPath() const { return m_PersistentDataPath; }
    void SetPersistentDataPath(std::string path);

    // Where the installation lives: on Android the app package file, elsewhere the folder that
    // holds the packaged content folder. Default: the working folder.
    const std::string& DataPath() const { return m_DataPath; }
    void SetDataPath(std::string path);
    // Name of the packaged content folder under DataPath() on desktop platforms.
    const std::string& ContentFolderName() const { return m_ContentFolderName; }
    void SetContentFolderName(std::string name);
    // Points DataPath and ContentFolderName at a content folder (its parent and its name).
    void SetContentFolder(std::string_view folder);

    AppPlatform Platform() const { return m_Platform; }
    void SetPlatform(AppPlatform platform) { m_Platform = platform; }

    const std::string& Version() const { return m_Version; }
    void SetVersion(std::string version) { m_Version = std::move(version); }

    const std::string& DeviceModel() const { return m_DeviceModel; }
    void SetDeviceModel(std::string model) { m_DeviceModel = std::move(model); }

    NetworkReachability Reachability() const { return m_Reachability; }
    void SetReachability(NetworkReachability r) { m_Reachability = r; }

    // Hands the address to the system. On a desktop it is logged ("Open URL: " + address) and
    // recorded, in order, for tests and the run's report.
    void OpenURL(std::string_view url);
    const std::vector<std::string>& OpenedURLs() const { return m_OpenedURLs; }

    // Whether the game runs (the default) or its scene is being edited, where components that
    // only act in a running game (simulations, material changes) hold back. Tests switch it.
    bool IsPlaying() const { return m_Playing; }
    void SetPlaying(bool playing) { m_Playing = playing; }

    static constexpr const char* kDefaultContentFolderName = "content";
    static constexpr const char* kDefaultVersion = "1.0.0";

private:
    std::string m_PersistentDataPath;
    std::string m_DataPath;
    std::string m_ContentFolderName = kDefaultContentFolderName;
    AppPlatform m_Platform = AppPlatform::WindowsEditor;
    std::string m_Version = kDefaultVersion;
    std::string m_DeviceModel;
    NetworkReachability m_Reachability = NetworkReachability::ViaLocalAreaNetwork;
    std::vector<std::string> m_OpenedURLs;
    bool m_Playing = true;
};

}  // namespace Platform
