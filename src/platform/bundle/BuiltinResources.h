// Text assets from the app's built-in resources: a folder of the app, set for a run. A path is
// given without its extension ("config/start" finds config/start.txt, .json, .lua, ...), like the
// names inside bundles, and stays inside the folder.
#pragma once

#include <string>

#include "platform/bundle/Assets.h"

namespace Platform {

class BuiltinResources {
public:
    static void SetRoot(std::string folder);  // forgotten at engine reset
    static const std::string& Root();
    // Null when no such text exists (or the path leaves the folder).
    static TextAssetPtr LoadText(const std::string& path);
};

}  // namespace Platform
