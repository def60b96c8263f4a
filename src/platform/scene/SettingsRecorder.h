// Which settings the readers of scene data ask for, recorded on one thread while a recorder
// lives: `quon pack` warns of a setting that no reader takes (a "fontsize" where Text reads
// "fontSize"), with the nearest name the reader did ask for. A settings object counts once a
// reader has asked it for any key; asking for all its keys (Keys, Dump) takes every one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Platform {

class SettingsRecorder {
public:
    struct Unread {
        std::string type;   // the component type, empty for an object or a nested value
        std::string name;   // the object's name, for an object
        std::string key;    // the setting no reader took
        std::string near;   // the asked-for name nearest to it, empty when none is close
    };

    SettingsRecorder();
    ~SettingsRecorder();
    SettingsRecorder(const SettingsRecorder&) = delete;
    SettingsRecorder& operator=(const SettingsRecorder&) = delete;

    // In the order the objects were first asked about.
    std::vector<Unread> UnreadSettings() const;

    // Called by the settings view of scene data (json: the nlohmann value being read).
    static bool Active();
    static void Asked(const void* json, const std::string& key);
    static void AskedAll(const void* json);

private:
    struct Seen {
        std::string type, name;
        std::vector<std::string> keys;
        std::set<std::string> asked;
        bool all = false;
    };
    Seen& Entry(const void* json);

    std::map<const void*, size_t> m_Index;
    std::vector<Seen> m_Seen;
    SettingsRecorder* m_Outer;
};

}  // namespace Platform
