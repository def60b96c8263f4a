/*
 * Keeps one program-wide list of layer names, where a name's position is its draw order. The list
 * starts from the built-in names on first use, and SetNames and RestoreBuiltIn replace it whole.
 */
#include "platform/render/SortingLayers.h"

#include <algorithm>

namespace Platform {
namespace {

std::vector<std::string> BuiltIn() { return {"Default", "Background", "Normal", "Foreground", "Effect", "Top"}; }

std::vector<std::string>& List() {
    static std::vector<std::string> names = BuiltIn();
    return names;
}

}  // namespace

const std::vector<std::string>& SortingLayers::Names() { return List(); }

void SortingLayers::SetNames(std::vector<std::string> names) {
    // Every "Default" is removed before one goes in front, so {"A", "Default", "B"} becomes
    // {"Default", "A", "B"}.
    std::erase(names, std::string(kDefault));
    names.insert(names.begin(), std::string(kDefault));
    List() = std::move(names);
}

int SortingLayers::IndexOf(std::string_view name) {
    const auto& names = List();
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

void SortingLayers::RestoreBuiltIn() { List() = BuiltIn(); }

}  // namespace Platform
