/*
 * Keeps one process-wide root folder, which an engine reset clears, and reads text files below it
 * afresh on each load; until a root is set, every load returns null.
 */
#include "platform/bundle/BuiltinResources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/loop/Engine.h"

namespace Platform {
namespace {

std::string& RootSlot() {
    static std::string root;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Engine::AddResetHook([] { RootSlot().clear(); });
    }
    return root;
}

// Tried in this order, first match wins: the bare path comes first, so "start.json" given in full
// is found before "start.json.txt".
constexpr const char* kTextExtensions[] = {"", ".txt", ".json", ".lua", ".csv", ".xml", ".bytes"};

}  // namespace

void BuiltinResources::SetRoot(std::string folder) { RootSlot() = std::move(folder); }
const std::string& BuiltinResources::Root() { return RootSlot(); }

TextAssetPtr BuiltinResources::LoadText(const std::string& path) {
    const std::string& root = RootSlot();
    if (root.empty() || path.empty()) return nullptr;
    const std::filesystem::path relative(path);
    if (relative.is_absolute()) return nullptr;
    // Any ".." part is refused, even in "a/../b", which would stay inside the folder.
    for (const auto& part : relative)
        if (part == "..") return nullptr;
    for (const char* extension : kTextExtensions) {
        const std::filesystem::path file = std::filesystem::path(root) / (path + extension);
        // With an error code, a failed file check moves on to the next extension instead of
        // throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto asset = std::make_shared<TextAsset>();
        asset->name = relative.filename().string();
        asset->text = text.str();
        return asset;
    }
    return nullptr;
}

}  // namespace Platform
