// A counter that every change of the scene's shape moves on: objects created, destroyed,
// re-parented, reordered or (de)activated, transforms written, components added, destroyed,
// enabled or disabled, and the layout and hit settings of UI elements. A cache derived from the
// scene (the UI raycast's target list) keeps the value it was built at and is still valid while
// the counter has not moved. Main thread only, like the scene.
//
// Changes that concern one object and what is below it (a transform written, a UI rectangle
// resized, an object re-parented) also go into a short log of the objects they touched, so a
// cache can bring just those parts up to date: it reads the log from where it stopped, and reads
// the scene again when ShapeChanged() (a change of any other kind) or when the log dropped
// entries it had not read (more than kLogLimit changes between two reads).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/scene/Handle.h"

namespace Platform::SceneStamp {

// Moved: position, rotation or scale written. Resized: the object's UI rectangle or its place in
// the hierarchy changed, so the rectangles below it may have changed size too.
enum class Change : uint8_t { Moved, Resized };
struct Entry {
    HandleId object;
    Change change;
};
constexpr size_t kLogLimit = 4096;

inline uint64_t g_Value = 1;
inline uint64_t g_Shape = 1;  // the value at the last change that is not in the log
struct Log {
    std::vector<Entry> entries;
    uint64_t first = 0;                 // the position of entries[0] since the start
    std::vector<uint64_t*> readers;     // the positions of the caches that read the log
};
inline Log g_Log;

inline void Bump() { g_Shape = ++g_Value; }
inline uint64_t Current() { return g_Value; }
inline uint64_t Shape() { return g_Shape; }

// Where the log ends: a reader that read up to here keeps this as its position.
inline uint64_t LogEnd() { return g_Log.first + g_Log.entries.size(); }

// A cache reading the log keeps its position in *position while registered.
inline void AddReader(uint64_t* position) {
    *position = LogEnd();
    g_Log.readers.push_back(position);
}
inline void RemoveReader(uint64_t* position) { std::erase(g_Log.readers, position); }

// A change of one object (and what is below it).
inline void Touch(const EngineObject& object, Change change) {
    ++g_Value;
    Log& log = g_Log;
    if (log.readers.empty()) return;  // nobody would read it
    const HandleId id = object.GetHandleId();
    if (!log.entries.empty() && log.entries.back().object == id) {
        // A move of x then y: one entry, unless a reader has already read the last one.
        const uint64_t last = LogEnd() - 1;
        bool unread = true;
        for (const uint64_t* p : log.readers) unread = unread && *p <= last;
        if (unread) {
            if (change == Change::Resized) log.entries.back().change = change;
            return;
        }
    }
    if (log.entries.size() >= kLogLimit) {
        // Drops what every reader has read; a reader that fell behind reads the scene again.
        uint64_t keep = LogEnd();
        for (const uint64_t* p : log.readers) keep = std::min(keep, std::max(*p, log.first));
        if (keep == log.first) keep = LogEnd();
        log.entries.erase(log.entries.begin(), log.entries.begin() + static_cast<std::ptrdiff_t>(keep - log.first));
        log.first = keep;
    }
    if (log.entries.capacity() < kLogLimit) log.entries.reserve(kLogLimit);
    log.entries.push_back(Entry{id, change});
}

// The entries from position on, or false when some of them were dropped.
inline bool ReadLog(uint64_t position, const Entry*& begin, const Entry*& end) {
    if (position < g_Log.first) return false;
    const size_t offset = position - g_Log.first;
    if (offset > g_Log.entries.size()) return false;
    begin = g_Log.entries.data() + offset;
    end = g_Log.entries.data() + g_Log.entries.size();
    return true;
}

}  // namespace Platform::SceneStamp
