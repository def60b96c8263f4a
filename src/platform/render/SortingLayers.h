// The sorting layers of the project's render settings, drawn first to last. "Default" is always
// the first layer; the rest come from the settings (SetNames), with a built-in list until then.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class SortingLayers {
public:
    static constexpr std::string_view kDefault = "Default";

    static const std::vector<std::string>& Names();
    // Replaces the list; "Default" is put first when the list lacks it.
    static void SetNames(std::vector<std::string> names);
    // The layer's place in the draw order, or -1 for a name not in the list.
    static int IndexOf(std::string_view name);
    static void RestoreBuiltIn();
};

}  // namespace Platform
