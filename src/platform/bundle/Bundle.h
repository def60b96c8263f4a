// A loaded bundle: a zip archive of named assets with an index entry ("__index.json") that names
// each asset, its kind and its file. Assets decode on first load and are cached by name and kind;
// Unload() drops them all (templates are destroyed) and frees the file for another load.
// Bundles come from BundleSystem (sync or background); a damaged, truncated or foreign file never
// becomes a bundle, and a damaged asset inside an intact bundle fails that asset's load only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/bundle/Assets.h"

typedef struct zip zip_t;

namespace Platform {

class Bundle;
// Destroys template objects unless the scene is already being torn down.
void DestroyTemplates(const std::vector<Handle<SceneObject>>& objects);
using BundlePtr = std::shared_ptr<Bundle>;
// A bundle by its (lower-case) name, or null when there is none of that name.
using BundleLookup = std::function<BundlePtr(const std::string& bundleName)>;
struct BundleRegistry;

// Fixed names of the bundle format.
namespace BundleFormat {
inline constexpr const char* kIndexEntry = "__index.json";
inline constexpr int kVersion = 1;
}  // namespace BundleFormat

struct BundleEntry {
    std::string name;  // asset name
    AssetKind kind;
    std::string file;  // entry inside the archive
};

class Bundle {
public:
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // Opens an archive held in memory; null with `error` set when it is not a readable bundle.
    static BundlePtr Open(std::string path, std::vector<uint8_t> bytes, std::string& error);
    // The same for `size` bytes held elsewhere (a mapped file, a buffer never zero-filled), kept
    // alive by `holder` until the bundle is unloaded.
    static BundlePtr Open(std::string path, std::shared_ptr<const uint8_t> holder, size_t size, std::string& error);

    const std::string& Name() const { return m_Name; }  // the index's bundle name (lower case)
    const std::string& Path() const { return m_Path; }
    bool IsLoaded() const { return m_Archive != nullptr; }
    size_t FileSize() const { return m_Size; }
    const std::vector<BundleEntry>& Entries() const { return m_Entries; }
    // kind empty: any kind. A sprite entry also answers for Texture.
    bool Contains(const std::string& name, std::optional<AssetKind> kind = {}) const;

    // The asset, or an empty AssetObject when the bundle holds none of that name and kind, the
    // bundle is unloaded, or the asset's data is damaged (logged as a warning).
    AssetObject LoadAsset(const std::string& name, std::optional<AssetKind> kind = {});
    TextAssetPtr LoadText(const std::string& name);
    TexturePtr LoadTexture(const std::string& name);
    SpritePtr LoadSprite(const std::string& name);
    AudioClipPtr LoadAudioClip(const std::string& name);
    Handle<SceneObject> LoadTemplate(const std::string& name);
    DataAssetPtr LoadSkeletonData(const std::string& name);
    DataAssetPtr LoadData(const std::string& name);
    FontPtr LoadFont(const std::string& name);

    // Drops every asset loaded from it and closes the archive; a second call does nothing.
    void Unload();

    // Where this bundle's templates find the other bundles they reference. Unset (a game's
    // bundles): the bundles loaded in the bundle system. A pack check sets the source tree's.
    void SetReferencedBundles(BundleLookup lookup) { m_ReferencedBundles = std::move(lookup); }
    BundlePtr FindReferencedBundle(const std::string& bundleName) const;

private:
    friend class BundleSystem;
    Bundle() = default;
    const BundleEntry* Find(const std::string& name, std::optional<AssetKind> kind) const;
    std::optional<std::vector<uint8_t>> ReadEntry(const std::string& file, std::string& error) const;
    AssetObject Decode(const BundleEntry& entry, AssetKind as, std::string& error);

    std::string m_Name;
    std::string m_Path;
    std::string m_FileKey;  // the loading system's key of the file, made once at the load
    // The archive, held in one of the two; libzip reads from it in place.
    std::vector<uint8_t> m_Bytes;
    std::shared_ptr<const uint8_t> m_Held;
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    static BundlePtr OpenHeld(BundlePtr bundle, std::string& error);
    zip_t* m_Archive = nullptr;
    std::vector<BundleEntry> m_Entries;
    std::unordered_multimap<std::string, size_t> m_ByName;
    std::map<std::pair<std::string, int>, AssetObject> m_Cache;
    std::vector<Handle<SceneObject>> m_Templates;
    std::weak_ptr<BundleRegistry> m_Registry;  // set once the bundle is registered as loaded
    BundleLookup m_ReferencedBundles;
};

}  // namespace Platform
