/*
 * Turns a zip held in memory into named assets on demand. Both Open overloads only settle who owns
 * the bytes; OpenHeld then opens the archive and reads the JSON index into m_Entries, with
 * m_ByName pointing into it by position. A load goes through LoadAsset, Find and the cache to
 * Decode, which gets the raw bytes from ReadEntry. libzip reads the held bytes in place, so they
 * must outlive m_Archive, and a non-null m_Archive is what marks the bundle as loaded.
 */
#include "platform/bundle/Bundle.h"

#include <zip.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/bundle/AudioDecode.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/bundle/ImageDecode.h"
#include "platform/loop/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"

namespace Platform {
namespace {

// Deflate cannot expand data by more than about 1032:1; a larger claim is a damaged header.
constexpr zip_uint64_t kMaxInflateRatio = 1100;
// 1 GiB, a flat ceiling on top of the ratio test in ReadEntry, since a large archive could
// otherwise justify a huge allocation.
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t(1) << 30;

std::span<const uint8_t> Span(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// Resolves a template's asset references: its own bundle, or another one by name (FindReferencedBundle).
class BundleAssetResolver : public AssetResolver {
public:
    explicit BundleAssetResolver(Bundle& self) : m_Self(self) {}
    std::shared_ptr<void> Resolve(const AssetRef& ref, const std::string& kindName) const override {
        Bundle* bundle = &m_Self;
        // Keeps a bundle found by name alive until this function returns, as bundle is only a raw
        // pointer to it.
        BundlePtr other;
        if (!ref.bundle.empty() && ref.bundle != m_Self.Name()) {
            other = m_Self.FindReferencedBundle(ref.bundle);
            if (!other) {
                Log::Warning("bundle " + m_Self.Name() + ": referenced bundle " + ref.bundle + " is not loaded");
                return nullptr;
            }
            bundle = other.get();
        }
        // An unknown kind name leaves kind empty, and LoadAsset then accepts an asset of any kind
        // under that name.
        const auto kind = AssetKindFromName(kindName);
        AssetObject asset = bundle->LoadAsset(ref.name, kind);
        return std::visit(
            [](auto& value) -> std::shared_ptr<void> {
                using T = std::decay_t<decltype(value)>;
                // A failed load and a template both come back as null: a template is a scene
                // object handle, not a shared_ptr that could be handed on as void.
                if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Handle<SceneObject>>)
                    return nullptr;
                else
                    return std::const_pointer_cast<std::remove_const_t<typename T::element_type>>(value);
            },
            asset);
    }

private:
    Bundle& m_Self;
};

}  // namespace

void DestroyTemplates(const std::vector<Handle<SceneObject>>& objects) {
    for (auto& object : objects) {
        // While the scene itself is torn down it takes its objects with it.
        if (object && Engine::Current().FindService<Scene>()) SceneObject::DestroyImmediate(object);
    }
}

BundlePtr Bundle::Open(std::string path, std::vector<uint8_t> bytes, std::string& error) {
    BundlePtr bundle(new Bundle());
    bundle->m_Path = std::move(path);
    bundle->m_Bytes = std::move(bytes);
    // Taken after the move, so the pointer refers to the buffer the bundle itself now owns.
    bundle->m_Data = bundle->m_Bytes.data();
    bundle->m_Size = bundle->m_Bytes.size();
    return OpenHeld(std::move(bundle), error);
}

BundlePtr Bundle::Open(std::string path, std::shared_ptr<const uint8_t> holder, size_t size, std::string& error) {
    BundlePtr bundle(new Bundle());
    bundle->m_Path = std::move(path);
    bundle->m_Held = std::move(holder);
    bundle->m_Data = bundle->m_Held.get();
    bundle->m_Size = size;
    return OpenHeld(std::move(bundle), error);
}

// On failure the bundle is dropped with the null return, and its destructor closes the archive if
// that was already open.
BundlePtr Bundle::OpenHeld(BundlePtr bundle, std::string& error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The zero tells libzip not to free the buffer: it belongs to m_Bytes or m_Held.
    zip_source_t* source = zip_source_buffer_create(bundle->m_Data, bundle->m_Size, 0, &zerr);
    if (source) {
        bundle->m_Archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
        // A successful open takes the source over; after a failed one it is still ours to free.
        if (!bundle->m_Archive) zip_source_free(source);
    }
    if (!bundle->m_Archive) {
        error = std::string("not a bundle archive (") + zip_error_strerror(&zerr) + ")";
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_error_fini(&zerr);

    auto indexBytes = bundle->ReadEntry(BundleFormat::kIndexEntry, error);
    if (!indexBytes) {
        error = "no bundle index: " + error;
        return nullptr;
    }
    // Missing keys and wrong types throw as well, through at() and get(), so one handler covers
    // bad syntax and bad structure.
    try {
        const auto index = nlohmann::json::parse(indexBytes->begin(), indexBytes->end());
        if (index.at("format").get<int>() != BundleFormat::kVersion) {
            error = "unknown bundle format";
            return nullptr;
        }
        bundle->m_Name = index.at("name").get<std::string>();
        for (const auto& item : index.at("assets")) {
            const auto kind = AssetKindFromName(item.at("kind").get<std::string>());
            if (!kind) continue;  // a kind from a newer build: not ours to load
            // The size before the push_back is the position the new entry will take, so the first
            // entry maps to 0. Positions stay valid while the vector grows; pointers would not.
            bundle->m_ByName.emplace(item.at("name").get<std::string>(), bundle->m_Entries.size());
            bundle->m_Entries.push_back({item.at("name").get<std::string>(), *kind, item.at("file").get<std::string>()});
        }
    } catch (const nlohmann::json::exception& e) {
        error = std::string("damaged bundle index (") + e.what() + ")";
        return nullptr;
    }
    return bundle;
}

Bundle::~Bundle() { Unload(); }

// A lookup that was set decides alone: when it returns null, the bundle system is not asked as
// well.
BundlePtr Bundle::FindReferencedBundle(const std::string& bundleName) const {
    if (m_ReferencedBundles) return m_ReferencedBundles(bundleName);
    auto* system = Engine::Current().FindService<BundleSystem>();
    return system ? system->FindLoaded(bundleName) : nullptr;
}

// Drops the assets, the templates and the bytes and takes the bundle out of the registry. The
// name, path and entry list stay readable afterwards.
void Bundle::Unload() {
    if (!m_Archive) return;
    // Closed before the bytes go, because libzip reads them in place.
    zip_discard(m_Archive);
    m_Archive = nullptr;
    m_Cache.clear();
    DestroyTemplates(m_Templates);
    m_Templates.clear();
    m_Bytes = {};
    m_Held.reset();
    m_Data = nullptr;
    m_Size = 0;
    if (auto registry = m_Registry.lock()) {
        registry->files.erase(m_FileKey.empty() ? BundleSystem::NormalisePath(m_Path) : m_FileKey);
        // When called from the destructor, the weak pointer to this bundle has already expired;
        // when called directly, it still locks to this. Either way the name is freed, while an
        // entry that another live bundle now holds under the same name stays.
        auto it = registry->byName.find(m_Name);
        if (it != registry->byName.end() && it->second.expired()) registry->byName.erase(it);
        else if (it != registry->byName.end() && it->second.lock().get() == this) registry->byName.erase(it);
    }
    m_Registry.reset();
}

// A texture request also takes a sprite entry, but not the other way round. The entries sit in one
// vector, so comparing their addresses compares index positions: of matches at positions 5 and 2,
// the one at 2 is returned.
const BundleEntry* Bundle::Find(const std::string& name, std::optional<AssetKind> kind) const {
    auto [first, last] = m_ByName.equal_range(name);
    const BundleEntry* found = nullptr;
    for (auto it = first; it != last; ++it) {
        const BundleEntry& entry = m_Entries[it->second];
        const bool fits = !kind || entry.kind == *kind || (*kind == AssetKind::Texture && entry.kind == AssetKind::Sprite);
        // The earliest entry in index order wins, so lookups do not depend on hashing.
        if (fits && (!found || &entry < found)) found = &entry;
    }
    return found;
}

bool Bundle::Contains(const std::string& name, std::optional<AssetKind> kind) const { return Find(name, kind) != nullptr; }

// Tests the sizes claimed by the directory before allocating, then reads the entry whole. With 100
// compressed bytes the claim may reach 100 * 1100 + 1024 = 111024 bytes. A failure gives an empty
// optional with the reason in error; an entry of zero bytes is a success with an empty vector.
std::optional<std::vector<uint8_t>> Bundle::ReadEntry(const std::string& file, std::string& error) const {
    if (!m_Archive) {
        error = "bundle unloaded";
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_Archive, file.c_str(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(m_Archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
        error = "no entry " + file;
        return std::nullopt;
    }
    // The compressed bytes lie inside the archive: a larger claim is a damaged directory, and
    // believing it would let a few kilobytes ask for a gigabyte before the read fails.
    if (stat.comp_size > m_Size || stat.size > kMaxEntrySize ||
        stat.size > stat.comp_size * kMaxInflateRatio + 1024) {
        error = "implausible size of entry " + file;
        return std::nullopt;
    }
    zip_file_t* handle = zip_fopen_index(m_Archive, static_cast<zip_uint64_t>(index), 0);
    if (!handle) {
        error = "cannot open entry " + file;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
    zip_int64_t got = bytes.empty() ? 0 : zip_fread(handle, bytes.data(), bytes.size());
    // Reading past the end lets libzip check the CRC of the whole entry.
    uint8_t probe;
    // A sound entry gives 0 here. A 1 means more data than claimed, and a negative value an error
    // such as a CRC mismatch.
    const zip_int64_t extra = got == static_cast<zip_int64_t>(bytes.size()) ? zip_fread(handle, &probe, 1) : 0;
    zip_fclose(handle);
    if (got != static_cast<zip_int64_t>(bytes.size()) || extra != 0) {
        error = "damaged entry " + file;
        return std::nullopt;
    }
    return bytes;
}

// Makes a new object of the requested kind, which differs from the entry's kind when a sprite
// entry serves a texture request. Apart from the shared texture and the list of templates, caching
// is left to LoadAsset.
AssetObject Bundle::Decode(const BundleEntry& entry, AssetKind as, std::string& error) {
    auto bytes = ReadEntry(entry.file, error);
    if (!bytes) return {};
    switch (as) {
        case AssetKind::Text: {
            auto text = std::make_shared<TextAsset>();
            text->name = entry.name;
            text->text.assign(bytes->begin(), bytes->end());
            return TextAssetPtr(std::move(text));
        }
        case AssetKind::Texture:
        case AssetKind::Sprite: {
            TexturePtr texture;
            // Loading a sprite and then the texture of the same name, or the reverse, thus decodes
            // the image once, and both use the same pixels.
            if (auto cached = m_Cache.find({entry.name, int(AssetKind::Texture)}); cached != m_Cache.end())
                texture = std::get<TexturePtr>(cached->second);
            if (!texture) {
                ImageDecodeResult image = DecodeImage(Span(*bytes));
                if (!image.error.empty()) {
                    error = std::move(image.error);
                    return {};
                }
                auto made = std::make_shared<Texture>();
                made->name = entry.name;
                made->width = image.width;
                made->height = image.height;
                made->pixels = std::move(image.pixels);
                texture = made;
                m_Cache[{entry.name, int(AssetKind::Texture)}] = texture;
            }
            if (as == AssetKind::Texture) return texture;
            auto sprite = std::make_shared<Sprite>();
            sprite->name = entry.name;
            sprite->texture = texture;
            sprite->rect = {0, 0, texture->width, texture->height};
            return SpritePtr(std::move(sprite));
        }
        case AssetKind::Audio: {
            auto result = DecodeAudio(Span(*bytes), entry.name);
            if (!result.clip) error = result.error;
            if (!result.clip) return {};
            return result.clip;
        }
        case AssetKind::Template: {
            try {
                const SceneData data = SceneData::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
                const Handle<SceneObject> root = BundleSystem::Current().TemplateRoot();
                BundleAssetResolver resolver(*this);
                auto objects = data.Build(root, &resolver);
                if (objects.size() != 1) {
                    // None of these objects is recorded yet, so they must be destroyed here or
                    // they would stay in the scene.
                    for (auto& o : objects) SceneObject::DestroyImmediate(o);
                    error = "a template holds exactly one top object";
                    return {};
                }
                // Recorded so that Unload can destroy the object, which clearing the cache would
                // merely forget.
                m_Templates.push_back(objects[0]);
                return objects[0];
            } catch (const std::exception& e) {
                error = std::string("damaged template (") + e.what() + ")";
                return {};
            }
        }
        case AssetKind::Font: {
            FontPtr font = Font::FromBytes(entry.name, std::move(*bytes), error);
            if (!font) return {};
            return font;
        }
        // Both kinds are handed out as raw bytes, with no check of their content.
        case AssetKind::Skeleton:
        case AssetKind::Data: {
            auto data = std::make_shared<DataAsset>();
            data->name = entry.name;
            data->bytes = std::move(*bytes);
            return DataAssetPtr(std::move(data));
        }
    }
    return {};
}

// Unknown names and unloaded bundles give an empty result without a log line; a failed decode is
// logged. Failures are not cached, so the next request reads and decodes again.
AssetObject Bundle::LoadAsset(const std::string& name, std::optional<AssetKind> kind) {
    if (!m_Archive) return {};
    const BundleEntry* entry = Find(name, kind);
    if (!entry) return {};
    const AssetKind as = kind ? *kind : entry->kind;
    const auto key = std::make_pair(name, static_cast<int>(as));
    if (auto it = m_Cache.find(key); it != m_Cache.end()) {
        // A template destroyed by its user is made again.
        auto* object = std::get_if<Handle<SceneObject>>(&it->second);
        // For other kinds object is null and the cached value is returned; for a template the
        // handle must still point to a live object.
        if (!object || *object) return it->second;
    }
    std::string error;
    AssetObject asset = Decode(*entry, as, error);
    if (IsEmptyAsset(asset)) {
        Log::Warning("bundle " + m_Name + ": cannot load asset " + name + ": " + error);
        return {};
    }
    m_Cache[key] = asset;
    return asset;
}

namespace {
// Gives a null T when the load failed or the variant holds another type, where std::get would
// throw.
template <class T>
T Typed(AssetObject asset) {
    if (auto* value = std::get_if<T>(&asset)) return *value;
    return T{};
}
}  // namespace

TextAssetPtr Bundle::LoadText(const std::string& name) { return Typed<TextAssetPtr>(LoadAsset(name, AssetKind::Text)); }
TexturePtr Bundle::LoadTexture(const std::string& name) { return Typed<TexturePtr>(LoadAsset(name, AssetKind::Texture)); }
SpritePtr Bundle::LoadSprite(const std::string& name) { return Typed<SpritePtr>(LoadAsset(name, AssetKind::Sprite)); }
AudioClipPtr Bundle::LoadAudioClip(const std::string& name) { return Typed<AudioClipPtr>(LoadAsset(name, AssetKind::Audio)); }
Handle<SceneObject> Bundle::LoadTemplate(const std::string& name) {
    return Typed<Handle<SceneObject>>(LoadAsset(name, AssetKind::Template));
}
DataAssetPtr Bundle::LoadSkeletonData(const std::string& name) {
    return Typed<DataAssetPtr>(LoadAsset(name, AssetKind::Skeleton));
}
FontPtr Bundle::LoadFont(const std::string& name) { return Typed<FontPtr>(LoadAsset(name, AssetKind::Font)); }
DataAssetPtr Bundle::LoadData(const std::string& name) { return Typed<DataAssetPtr>(LoadAsset(name, AssetKind::Data)); }

}  // namespace Platform
