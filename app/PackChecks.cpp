/*
 * Judges the files of a pack one at a time: an empty string accepts a file, other text is the
 * reason to refuse it. CheckPackedFile goes by extension first, so Lua is compiled and JSON parsed
 * without the engine, and then by asset kind, for which CheckAsset loads the file from a bundle of
 * its own. A template that loads is walked again as plain JSON for the children and assets it
 * names. CheckUsesEngine has to sort files the same way, as the live reload picks a check's thread
 * by it.
 */
#include "PackChecks.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/bundle/Assets.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Log.h"
#include "platform/scene/SettingsRecorder.h"

namespace QuonApp {
namespace {

// A dot in a folder name does not count: "ui.v2/readme" gives "", while "ui/Icon.PNG" gives
// ".png".
std::string Extension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string CheckLua(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The state has no libraries and the chunk is only compiled, never run. Mode "t" refuses
    // precompiled chunks, and the "@" marks the path as a file name for Lua's messages. Such a
    // message belongs to the state, so it is copied into the result before lua_close.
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
// template is built, inactive, so its types and references are resolved, other bundles'
// assets from the tree's bundles). The bundle goes before the check returns and takes what its
// template made with it; nothing else of the engine is touched, so a running game
// (quon run --watch) can check files too.
std::string CheckAsset(const std::string& path, const std::vector<uint8_t>& bytes, Platform::AssetKind kind,
                       const Platform::BundleLookup& treeBundles, std::vector<std::string>& warnings) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the file
    // name.
    const std::string file = path.substr(path.rfind('/') + 1);
    std::string error;
    Platform::LogCapture log;
    std::string reason;
    Platform::SettingsRecorder settings;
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
    // Only a file that loaded has its unread settings reported, and they warn without refusing it.
    // The warning names the type, else the object's name, else "a nested value".
    if (reason.empty())
        for (const auto& unread : settings.UnreadSettings())
            warnings.push_back((!unread.type.empty() ? unread.type
                                : !unread.name.empty() ? "object " + unread.name
                                                       : std::string("a nested value")) +
                               " has no setting " +
                               unread.key + (unread.near.empty() ? "" : " (did you mean " + unread.near + "?)"));
    return reason;
}

// ---- what a template names ----

using Json = nlohmann::json;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edit distance in bytes: the fewest insertions, deletions and replacements that turn a into b,
// kept in one row instead of a full table. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
// so the distance is 1.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The value from the row above is saved before it is overwritten, since the next
            // column needs it as its diagonal.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string Nearest(const std::string& name, const std::vector<std::string>& known) {
    std::string best;
    // The limit grows with the name: 4 letters allow a distance of up to 2, 12 letters up to 4,
    // and beyond it nothing is suggested. The strict comparison keeps the first of equally near
    // names; case is ignored.
    size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
    for (const std::string& candidate : known)
        if (const size_t d = Distance(Lower(name), Lower(candidate)); d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    return best.empty() ? "" : " (did you mean " + best + "?)";
}

// Looks at direct children only and returns the first with that name. The pointer leads into the
// document and is valid only as long as that lives.
const Json* Child(const Json& object, const std::string& name) {
    if (auto children = object.find("children"); children != object.end() && children->is_array())
        for (const Json& child : *children)
            if (child.is_object() && child.value("name", "") == name) return &child;
    return nullptr;
}

bool HasComponent(const Json& object, const std::string& type) {
    if (auto components = object.find("components"); components != object.end() && components->is_array())
        for (const Json& component : *components)
            if (component.is_object() && component.value("type", "") == type) return true;
    return false;
}

// Every {"asset": {"bundle": B, "name": N}} below value, with the component's field it sits in.
void FindAssetRefs(const Json& value, const std::string& field, std::vector<std::pair<std::string, const Json*>>& out) {
    if (value.is_object()) {
        // field stays the component's own key however deep the reference lies: two assets in an
        // array under "icons" both come out as "icons". The search does not go below a reference,
        // and the pointers stored lead into the document.
        if (auto asset = value.find("asset"); asset != value.end() && asset->is_object()) {
            out.emplace_back(field, &*asset);
            return;
        }
        for (auto& [key, inner] : value.items()) FindAssetRefs(inner, field, out);
    } else if (value.is_array()) {
        for (const Json& inner : value) FindAssetRefs(inner, field, out);
    }
}

// A list needs its named children; an asset a template names must be in its bundle when the
// tree has that bundle (a bundle the tree lacks is only warned of when the template loads).
std::string CheckTemplateNames(const std::string& path, const Json& object, const Platform::BundleLookup& treeBundles) {
    if (!object.is_object()) return "";
    const std::string name = object.value("name", "");
    if (HasComponent(object, "CUIList")) {
        const Json* view = Child(object, "scv_view");
        std::string missing;
        // Tested in this order because the later tests read *view. The first gap found is the one
        // reported.
        if (!view) missing = "scv_view is missing";
        else if (!HasComponent(*view, "ScrollView")) missing = "scv_view has no ScrollView";
        else if (!Child(*view, "scv_content")) missing = "scv_content is missing";
        else if (!Child(*view, "pfb_item")) missing = "pfb_item is missing";
        if (!missing.empty())
            return "the CUIList of object " + name + " needs a child scv_view with a ScrollView, holding scv_content "
                   "and pfb_item: " + missing;
    }
    if (auto components = object.find("components"); components != object.end() && components->is_array())
        for (const Json& component : *components) {
            if (!component.is_object()) continue;
            std::vector<std::pair<std::string, const Json*>> refs;
            for (auto& [key, value] : component.items()) FindAssetRefs(value, key, refs);
            for (const auto& [field, asset] : refs) {
                const std::string wanted = asset->value("name", "");
                std::string bundleName = Lower(asset->value("bundle", ""));
                // For "bundles/Shop/item" the slash after the folder is at 12, so substr(8, 4)
                // gives "Shop", lowered to "shop" like a bundle the template names itself.
                if (bundleName.empty() && path.starts_with("bundles/"))
                    bundleName = Lower(path.substr(8, path.find('/', 8) - 8));  // the template's own bundle
                // The lookup is tested first because it may be empty, and calling an empty
                // function would throw.
                const Platform::BundlePtr bundle = treeBundles ? treeBundles(bundleName) : nullptr;
                if (!bundle || bundle->Contains(wanted)) continue;
                std::vector<std::string> names;
                for (const auto& entry : bundle->Entries()) names.push_back(entry.name);
                return "the " + field + " of " + component.value("type", "a component") + " on object " + name +
                       " names the asset " + wanted + ", which bundle " + bundleName + " does not hold" +
                       Nearest(wanted, names);
            }
        }
    // An object's own components come before its children, so its mistake is reported before those
    // below it, and the first one ends the walk.
    if (auto children = object.find("children"); children != object.end() && children->is_array())
        for (const Json& child : *children)
            if (std::string reason = CheckTemplateNames(path, child, treeBundles); !reason.empty()) return reason;
    return "";
}

std::string CheckTemplate(const std::string& path, const std::vector<uint8_t>& bytes,
                          const Platform::BundleLookup& treeBundles) {
    // The last argument turns exceptions off: broken text comes back as a discarded value.
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return "";  // the load says why
    if (auto objects = document.find("objects"); objects != document.end() && objects->is_array())
        for (const Json& object : *objects)
            if (std::string reason = CheckTemplateNames(path, object, treeBundles); !reason.empty()) return reason;
    return "";
}

}  // namespace

// Empty means nothing is missing. The error_code overload does not throw, so a source that cannot
// be read counts as having no main module; with contentOnly the disk is not touched.
std::string MissingMain(const std::string& source, bool contentOnly) {
    std::error_code ec;
    if (contentOnly || std::filesystem::is_regular_file(std::filesystem::path(source) / "lua" / "luaMain.lua", ec))
        return "";
    return source + " has no lua/luaMain.lua, the main module a game starts from (--no-main packs a content-only set)";
}

// Must name the same kinds as the switch in CheckPackedFile: a kind left out here would be decoded
// on the live reload's worker instead of the main thread. The extension test comes first in both,
// so a .json file never counts as an asset.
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
        case Platform::AssetKind::Font: break;
        default: return "";
    }
    std::vector<std::string> warnings;
    std::string reason = CheckAsset(path, bytes, kind, treeBundles, warnings);
    // The names are checked only once the load has passed, so the loader's reason takes
    // precedence.
    if (reason.empty() && kind == Platform::AssetKind::Template) reason = CheckTemplate(path, bytes, treeBundles);
    // CheckAsset hands its warnings back instead of logging them while its own LogCapture is
    // alive. They are logged here with the path, even for a template that the name check refuses.
    for (const std::string& warning : warnings) Platform::Log::Warning(path + ": " + warning);
    return reason;
}

}  // namespace QuonApp
