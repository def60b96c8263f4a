// The persistent string preference store: a few keys and string values that outlive the app.
//
// Kept in one JSON file directly in the persistent storage folder, outside its quon/ subfolder
// (extraction deletes that one). Every change rewrites the file through a temporary file,
// flush and rename, so a crash leaves either the old store or the new one, never a torn file.
// The file is read on first use and again whenever the storage folder has changed. A file
// that cannot be parsed is logged and read as an empty store. Main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/loop/Engine.h"

namespace Platform {

class Preferences : public EngineService {
public:
    explicit Preferences(Engine&) {}
    static Preferences& Current();

    static constexpr const char* kFileName = "preferences.json";

    bool HasKey(std::string_view key);
    std::string GetString(std::string_view key, std::string_view fallback = {});
    // Stores and writes the file; false (with an error logged) when the write failed, and the
    // value is then not kept.
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool Clear();

    // Storage folder + "/" + kFileName.
    static std::string FilePath();

private:
    void EnsureLoaded();
    bool Write(const std::map<std::string, std::string, std::less<>>& values);

    std::string m_LoadedFrom;
    bool m_Loaded = false;
    std::map<std::string, std::string, std::less<>> m_Values;
};

}  // namespace Platform
