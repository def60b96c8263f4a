#include "PackChecks.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "platform/bundle/Assets.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Log.h"

namespace QuonApp {
namespace {

std::string Extension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string CheckLua(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
    if (!L) return "cannot check: out of memory";
    const std::string chunk = "@" + path;
    if (luaL_loadbufferx(L.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), chunk.c_str(), "t") ==
        LUA_OK)
        return "";
    const char* message = lua_tostring(L.get(), -1);
    return std::string("does not compile: ") + (message ? message : "unknown error");
}

std::string CheckJson(const std::vector<uint8_t>& bytes) {
    try {
        [[maybe_unused]] const auto document = nlohmann::json::parse(bytes.begin(), bytes.end());
        return "";
    } catch (const nlohmann::json::exception& e) {
        return std::string("is not valid JSON: ") + e.what();
    }
}

// Loads the file as the engine does: packed alone into a bundle, then its asset decoded (a
// template is instantiated, inactive, so its types and references are resolved, other bundles'
// assets from the tree's bundles). The bundle goes before the check returns and takes what its
// template made with it; nothing else of the engine is touched, so a running game
// (quon run --watch) can check files too.
std::string CheckAsset(const std::string& path, const std::vector<uint8_t>& bytes, Platform::AssetKind kind,
                       const Platform::BundleLookup& treeBundles) {
    const std::string file = path.substr(path.rfind('/') + 1);
    std::string error;
    Platform::LogCapture log;
    std::string reason;
    try {
        auto archive = Platform::BuildBundleArchive("check", {{file, bytes}});
        auto bundle = Platform::Bundle::Open("check", std::move(archive), error);
        if (!bundle) return "cannot be packed: " + error;
        bundle->SetReferencedBundles(treeBundles);
        auto asset = bundle->LoadAsset(Platform::AssetNameForFile(file), kind);
        // The result says whether it loaded; the loader's own words say why not ("damaged image
        // (...)"). A template naming a bundle the tree lacks warns and still loads: that is no failure.
        if (std::holds_alternative<std::monostate>(asset)) {
            reason = "does not load";
            for (const auto& entry : log.Entries())
                if (entry.level != Platform::LogLevel::Info) {
                    reason = entry.message;
                    break;
                }
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return reason;
}

}  // namespace

std::string MissingMain(const std::string& source, bool contentOnly) {
    std::error_code ec;
    if (contentOnly || std::filesystem::is_regular_file(std::filesystem::path(source) / "lua" / "luaMain.lua", ec))
        return "";
    return source + " has no lua/luaMain.lua, the main module a game starts from (--no-main packs a content-only set)";
}

bool CheckUsesEngine(const std::string& path) {
    const std::string ext = Extension(path);
    if (ext == ".lua" || ext == ".json") return false;
    switch (Platform::AssetKindForFile(path)) {
        case Platform::AssetKind::Audio:
        case Platform::AssetKind::Sprite:
        case Platform::AssetKind::Texture:
        case Platform::AssetKind::Template:
        case Platform::AssetKind::Font: return true;
        default: return false;
    }
}

std::string CheckPackedFile(const std::string& path, const std::vector<uint8_t>& bytes,
                            const Platform::BundleLookup& treeBundles) {
    const std::string ext = Extension(path);
    if (ext == ".lua") return CheckLua(path, bytes);
    if (ext == ".json") return CheckJson(bytes);
    const Platform::AssetKind kind = Platform::AssetKindForFile(path);
    switch (kind) {
        case Platform::AssetKind::Audio:
        case Platform::AssetKind::Sprite:
        case Platform::AssetKind::Texture:
        case Platform::AssetKind::Template:
        case Platform::AssetKind::Font: return CheckAsset(path, bytes, kind, treeBundles);
        default: return "";
    }
}

}  // namespace QuonApp
