// A counter that every change of the scene's shape moves on: objects created, destroyed,
// re-parented, reordered or (de)activated, transforms written, components added, destroyed,
// enabled or disabled, and the layout and hit settings of UI elements. A cache derived from the
// scene (the UI raycast's target list) keeps the value it was built at and is still valid while
// the counter has not moved. Main thread only, like the scene.
#pragma once

#include <cstdint>

namespace Platform::SceneStamp {

inline uint64_t g_Value = 1;
inline void Bump() { ++g_Value; }
inline uint64_t Current() { return g_Value; }

}  // namespace Platform::SceneStamp
