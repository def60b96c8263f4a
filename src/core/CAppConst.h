// The framework's fixed settings and its storage locations. Every path is composed anew on each
// read from the engine's current storage folder, so a run (or a test) that moves the folder is
// seen at once. Paths use "/" on every platform and are never normalised.
#pragma once

#include <string>
#include <string_view>

namespace Framework {

class CAppConst {
public:
    CAppConst() = delete;

    static constexpr bool DEBUG_MODE = false;
    static constexpr bool UPDATE_MODE = true;
    static constexpr bool ENCODE_LUA = false;
    // A build setting (8 ASCII letters, the DES key length).
    static const std::string ENCODE_KEY;
    // Update server base address + "/quon/quon_yomira_gn2/update_control.txt?". Both follow
    // SetUpdateServer.
    static std::string UPDATE_URL;
    static std::string UPDATE_URL_TEST;
    static constexpr const char* APP_NAME = "quon";
    static constexpr int GAME_FRAME = 45;
    static constexpr const char* RES_MUSIC_PREFIX = "music_";
    static constexpr const char* RES_SOUND_PREFIX = "sound_";

    // Set by the review check when the server marks this app version as under review; false
    // again after Engine::Reset().
    static bool REVIEW_STATE;

    // Storage folder + "/quon/", with the trailing slash.
    static std::string AssetBundleRootPath();
    // Storage folder + "/quon/lua/".
    static std::string LuaFilePath();
    // Storage folder + "/data", no trailing slash.
    static std::string DataFileFolderPath();
    // Where the packaged content is read, by platform; always ends with "/".
    static std::string AppContentPath();

    // UPDATE_URL followed by the current UTC time in whole milliseconds since 1970.
    static std::string HotUrl();
    // The same for a given time (milliseconds, rounded to the nearest integer, ties to even).
    static std::string HotUrlAt(double millisecondsSinceEpoch);

    // The update server base address (the build's QUON_UPDATE_SERVER_URL until set); trailing
    // slashes are dropped, as the fixed path that follows begins with one.
    static const std::string& UpdateServer();
    static void SetUpdateServer(std::string_view baseAddress);
    static std::string DefaultUpdateServer();
};

}  // namespace Framework
