/*
 * Keeps string settings as one JSON object in a file under the persistent data folder, with a copy
 * in memory that answers lookups. Lookups and changes first go through EnsureLoaded, which fills
 * that copy from the file. A change rewrites the whole file through Write and reaches memory only
 * once the write has succeeded.
 */
#include "platform/app/Preferences.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/app/Application.h"
#include "platform/loop/Log.h"
#include "platform/net/DurableFile.h"

namespace Platform {

Preferences& Preferences::Current() { return Engine::Current().Service<Preferences>(); }

std::string Preferences::FilePath() { return Application::Current().PersistentDataPath() + "/" + kFileName; }

void Preferences::EnsureLoaded() {
    const std::string path = FilePath();
    // The path is compared too, so a call after SetPersistentDataPath drops the old folder's
    // values and reads the new folder's file.
    if (m_Loaded && path == m_LoadedFrom) return;
    // Set before reading: a missing or unparsable file counts as loaded and empty, and is not
    // tried again until the path changes.
    m_Loaded = true;
    m_LoadedFrom = path;
    m_Values.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    try {
        nlohmann::json doc = nlohmann::json::parse(text.str());
        // Values that are not strings are skipped, so the next successful write leaves them out of
        // the file.
        for (auto& [key, value] : doc.items())
            if (value.is_string()) m_Values.emplace(key, value.get<std::string>());
    } catch (const nlohmann::json::exception& e) {
        Log::Warning("Preferences: ignoring unreadable " + path + ": " + e.what());
    }
}

bool Preferences::Write(const std::map<std::string, std::string, std::less<>>& values) {
    std::error_code ec;
    std::filesystem::create_directories(Application::Current().PersistentDataPath(), ec);
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values) doc[key] = value;
    std::string error;
    // Invalid UTF-8 is replaced rather than failing the write.
    const std::string bytes = doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    if (!DurableFile::WriteAtomic(FilePath(), bytes, &error)) {
        Log::Error("Preferences: cannot write " + FilePath() + ": " + error);
        return false;
    }
    return true;
}

bool Preferences::HasKey(std::string_view key) {
    EnsureLoaded();
    return m_Values.find(key) != m_Values.end();
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) {
    EnsureLoaded();
    auto it = m_Values.find(key);
    return it == m_Values.end() ? std::string(fallback) : it->second;
}

bool Preferences::SetString(std::string_view key, std::string_view value) {
    EnsureLoaded();
    // The change is made on a copy, so a failed write leaves m_Values as it was.
    auto next = m_Values;
    next.insert_or_assign(std::string(key), std::string(value));
    if (!Write(next)) return false;
    m_Values = std::move(next);
    return true;
}

bool Preferences::DeleteKey(std::string_view key) {
    EnsureLoaded();
    auto it = m_Values.find(key);
    // An absent key is already deleted: success, without touching the disk.
    if (it == m_Values.end()) return true;
    auto next = m_Values;
    next.erase(std::string(key));
    if (!Write(next)) return false;
    m_Values = std::move(next);
    return true;
}

bool Preferences::Clear() {
    EnsureLoaded();
    if (!Write({})) return false;
    m_Values.clear();
    return true;
}

}  // namespace Platform
