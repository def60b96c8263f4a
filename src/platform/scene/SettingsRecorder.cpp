/*
 * Records which keys are asked of each JSON value while a recorder lives, then lists the keys
 * nobody asked for, each with a similarly spelled known key if there is one. Constructing a
 * recorder makes it the thread's current one, Asked and AskedAll report to it, and UnreadSettings
 * compares at the end. Values are told apart by address, so the document must stay in place during
 * recording. A value that was never reported does not appear in the result.
 */
#include "platform/scene/SettingsRecorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Platform {
namespace {

thread_local SettingsRecorder* t_Recorder = nullptr;

// What scene data itself reads from objects and components; never a reader's setting.
bool Structural(const std::string& key) {
    static const std::set<std::string> keys = {"name",  "id",         "active",   "position", "rotation",
                                               "scale", "components", "children", "type",     "enabled"};
    return keys.count(key) != 0;
}

std::string Lower(std::string text) {
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edit distance, letter case ignored.
size_t Distance(const std::string& a, const std::string& b) {
    const std::string x = Lower(a), y = Lower(b);
    // One row of the usual table is enough: row[j] is the distance from the letters of x taken so
    // far to the first j letters of y, and diagonal keeps the upper-left value that was just
    // overwritten.
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[y.size()];
}

}  // namespace

// Recorders nest like a stack: the newest gets the reports and its destructor brings back the
// outer one, so they must end in reverse order.
SettingsRecorder::SettingsRecorder() : m_Outer(t_Recorder) { t_Recorder = this; }
SettingsRecorder::~SettingsRecorder() { t_Recorder = m_Outer; }

bool SettingsRecorder::Active() { return t_Recorder != nullptr; }

SettingsRecorder::Seen& SettingsRecorder::Entry(const void* json) {
    // The size before the push is the index the new entry will have; a known address keeps its old
    // index.
    auto [it, added] = m_Index.try_emplace(json, m_Seen.size());
    if (added) {
        Seen seen;
        const auto& value = *static_cast<const nlohmann::json*>(json);
        if (value.is_object()) {
            for (auto& [key, v] : value.items()) seen.keys.push_back(key);
            auto type = value.find("type");
            if (type != value.end() && type->is_string()) seen.type = type->get<std::string>();
            auto name = value.find("name");
            // The name serves as a label only when there is no type.
            if (seen.type.empty() && name != value.end() && name->is_string()) seen.name = name->get<std::string>();
        }
        m_Seen.push_back(std::move(seen));
    }
    return m_Seen[it->second];
}

void SettingsRecorder::Asked(const void* json, const std::string& key) {
    if (t_Recorder && json) t_Recorder->Entry(json).asked.insert(key);
}

void SettingsRecorder::AskedAll(const void* json) {
    if (t_Recorder && json) t_Recorder->Entry(json).all = true;
}

std::vector<SettingsRecorder::Unread> SettingsRecorder::UnreadSettings() const {
    std::vector<Unread> unread;
    for (const Seen& seen : m_Seen) {
        if (seen.all) continue;
        for (const std::string& key : seen.keys) {
            if (Structural(key) || seen.asked.count(key)) continue;
            Unread entry{seen.type, seen.name, key, ""};
            // Close: a few letters off. An object (no type) may mean one of scene data's own keys.
            size_t best = std::max<size_t>(2, key.size() / 3) + 1;
            std::set<std::string> known = seen.asked;
            if (seen.type.empty()) known.insert({"name", "id", "active", "position", "rotation", "scale", "components", "children"});
            for (const std::string& candidate : known) {
                const size_t d = Distance(key, candidate);
                // The limit starts one above the allowed distance. "postion" has 7 letters, so up
                // to 2 edits pass, and "position" at 1 is suggested for an object without a type.
                // On a tie the alphabetically first candidate stays.
                if (d < best && (seen.type.empty() || !Structural(candidate))) {
                    best = d;
                    entry.near = candidate;
                }
            }
            unread.push_back(std::move(entry));
        }
    }
    return unread;
}

}  // namespace Platform
