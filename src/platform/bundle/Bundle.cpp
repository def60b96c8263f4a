#include "platform/bundle/Bundle.h"

#include <zip.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/bundle/AudioDecode.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/loop/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"

// Static linkage keeps this copy of the decoder private to the bundle library.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
// The largest side of an image asset: a texture phones' GPUs hold. A header claiming more (a few
// bytes of a headerless TGA can claim gigabytes) fails the load before any pixel is allocated.
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

namespace Platform {
namespace {

// Deflate cannot expand data by more than about 1032:1; a larger claim is a damaged header.
constexpr zip_uint64_t kMaxInflateRatio = 1100;
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t(1) << 30;

std::span<const uint8_t> Span(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Empty data chunks are valid PNG, but the decoder copies them from a buffer it has not made
// yet (a null pointer): a copy without them goes to the decoder instead. Nothing else changes.
// False when a chunk of a PNG before its end chunk claims more bytes than the file holds. The
// decoder reserves a chunk's claimed length before it reads it: a damaged length in a small file
// would have it ask for up to a gigabyte.
bool PngChunksFitTheFile(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return true;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint64_t length = BigEndian32(&bytes[at]);
        if (at + 12 + length > bytes.size()) return false;
        if (std::equal(&bytes[at + 4], &bytes[at + 8], "IEND")) return true;
        at += 12 + length;
    }
    return true;  // no end chunk: the decoder reports the image as incomplete
}

// Where a JPEG's segments start, after its start marker (which the decoder takes after any
// number of fill bytes); 0 when the bytes are no JPEG.
size_t JpegDataStart(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes[0] != 0xff) return 0;
    size_t p = 1;
    while (p < bytes.size() && bytes[p] == 0xff) ++p;
    return p < bytes.size() && bytes[p] == 0xd8 ? p + 1 : 0;
}

// False when a Huffman table of a JPEG counts more than 256 codes: the decoder lays each table
// out in room for 256 codes before it checks anything, and writes past it for such a table. The
// walk is the decoder's: segments by their lengths, fill and stray bytes between them skipped,
// the entropy-coded data after a scan header skipped to the next marker, zeros past the end.
bool JpegHuffmanTablesFit(const std::vector<uint8_t>& bytes) {
    const size_t start = JpegDataStart(bytes);
    if (start == 0) return true;
    const auto at = [&bytes](size_t i) -> size_t { return i < bytes.size() ? bytes[i] : 0; };
    const auto isMarker = [](size_t byte) { return byte != 0 && !(byte >= 0xd0 && byte <= 0xd7); };
    size_t p = start;
    while (p < bytes.size()) {
        if (bytes[p] != 0xff) {
            ++p;
            continue;
        }
        while (p < bytes.size() && bytes[p] == 0xff) ++p;
        const size_t marker = at(p++);
        if (marker == 0xd9) break;  // end of image
        if (!isMarker(marker) || marker == 0x01 || marker == 0xd8) continue;  // no length follows
        const size_t length = at(p) << 8 | at(p + 1);
        if (marker == 0xc4) {
            for (size_t table = p + 2, left = length - std::min<size_t>(length, 2); left > 0;) {
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) codes += at(table + i);
                if (codes > 256) return false;
                left -= std::min(left, 17 + codes);
                table += 17 + codes;
            }
        }
        p += length;
        if (marker == 0xda)
            while (p + 1 < bytes.size() && !(bytes[p] == 0xff && isMarker(bytes[p + 1]))) ++p;
    }
    return true;
}

// False when the image's header claims more pixels than its bytes can describe in its format
// at the format's densest: deflate's 1,032:1 at one bit a pixel (PNG), one-bit block codes of a
// progressive scan (JPEG, 4,096 a byte with room to spare), one bit a pixel (BMP), runs of 128
// pixels in two bytes (TGA). The decoder would make and fill every claimed pixel from bytes that
// are not there: a hundred bytes of TGA claim 15 million pixels and a second of decoding.
bool PixelsFitTheFile(const std::vector<uint8_t>& bytes) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) return true;
    const auto startsWith = [&bytes](std::initializer_list<uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    const double pixelsPerByte = startsWith({0x89, 'P', 'N', 'G'}) ? 1032.0 * 8
                                 : JpegDataStart(bytes) != 0       ? 4096.0
                                 : startsWith({'B', 'M'})          ? 8.0
                                                                   : 64.0;
    return double(width) * double(height) <= double(bytes.size()) * pixelsPerByte;
}

std::optional<std::vector<uint8_t>> WithoutEmptyPngDataChunks(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return std::nullopt;
    std::vector<std::pair<size_t, size_t>> keep;  // byte ranges
    bool dropped = false;
    size_t at = 8, from = 0;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = BigEndian32(&bytes[at]);
        if (at + 12 + length > bytes.size()) break;  // truncated: the decoder reports it
        if (length == 0 && std::equal(&bytes[at + 4], &bytes[at + 8], "IDAT")) {
            keep.emplace_back(from, at);
            from = at + 12;
            dropped = true;
        }
        at += 12 + length;
    }
    if (!dropped) return std::nullopt;
    keep.emplace_back(from, bytes.size());
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (auto [begin, end] : keep) out.insert(out.end(), bytes.begin() + begin, bytes.begin() + end);
    return out;
}

// Resolves a template's asset references: its own bundle, or another one by name (FindReferencedBundle).
class BundleAssetResolver : public AssetResolver {
public:
    explicit BundleAssetResolver(Bundle& self) : m_Self(self) {}
    std::shared_ptr<void> Resolve(const AssetRef& ref, const std::string& kindName) const override {
        Bundle* bundle = &m_Self;
        BundlePtr other;
        if (!ref.bundle.empty() && ref.bundle != m_Self.Name()) {
            other = m_Self.FindReferencedBundle(ref.bundle);
            if (!other) {
                Log::Warning("bundle " + m_Self.Name() + ": referenced bundle " + ref.bundle + " is not loaded");
                return nullptr;
            }
            bundle = other.get();
        }
        const auto kind = AssetKindFromName(kindName);
        AssetObject asset = bundle->LoadAsset(ref.name, kind);
        return std::visit(
            [](auto& value) -> std::shared_ptr<void> {
                using T = std::decay_t<decltype(value)>;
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

BundlePtr Bundle::OpenHeld(BundlePtr bundle, std::string& error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(bundle->m_Data, bundle->m_Size, 0, &zerr);
    if (source) {
        bundle->m_Archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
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

BundlePtr Bundle::FindReferencedBundle(const std::string& bundleName) const {
    if (m_ReferencedBundles) return m_ReferencedBundles(bundleName);
    auto* system = Engine::Current().FindService<BundleSystem>();
    return system ? system->FindLoaded(bundleName) : nullptr;
}

void Bundle::Unload() {
    if (!m_Archive) return;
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
        auto it = registry->byName.find(m_Name);
        if (it != registry->byName.end() && it->second.expired()) registry->byName.erase(it);
        else if (it != registry->byName.end() && it->second.lock().get() == this) registry->byName.erase(it);
    }
    m_Registry.reset();
}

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
    const zip_int64_t extra = got == static_cast<zip_int64_t>(bytes.size()) ? zip_fread(handle, &probe, 1) : 0;
    zip_fclose(handle);
    if (got != static_cast<zip_int64_t>(bytes.size()) || extra != 0) {
        error = "damaged entry " + file;
        return std::nullopt;
    }
    return bytes;
}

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
            if (auto cached = m_Cache.find({entry.name, int(AssetKind::Texture)}); cached != m_Cache.end())
                texture = std::get<TexturePtr>(cached->second);
            if (!texture) {
                int width = 0, height = 0, channels = 0;
                if (bytes->size() > static_cast<size_t>(INT32_MAX)) {
                    error = "damaged image (larger than 2 GiB)";
                    return {};
                }
                if (bytes->empty()) {
                    error = "damaged image (no bytes)";
                    return {};
                }
                if (!PngChunksFitTheFile(*bytes)) {
                    error = "damaged image (a PNG chunk runs past the end of the file)";
                    return {};
                }
                if (!JpegHuffmanTablesFit(*bytes)) {
                    error = "damaged image (a JPEG Huffman table holds more than 256 codes)";
                    return {};
                }
                if (!PixelsFitTheFile(*bytes)) {
                    error = "damaged image (its header claims more pixels than the file holds)";
                    return {};
                }
                auto cleaned = WithoutEmptyPngDataChunks(*bytes);
                const std::vector<uint8_t>& input = cleaned ? *cleaned : *bytes;
                stbi_uc* pixels = stbi_load_from_memory(input.data(), static_cast<int>(input.size()), &width,
                                                        &height, &channels, 4);
                if (!pixels) {
                    const char* why = stbi_failure_reason();
                    error = std::string("damaged image (") + (why && *why ? why : "not a decodable image") + ")";
                    return {};
                }
                auto made = std::make_shared<Texture>();
                made->name = entry.name;
                made->width = width;
                made->height = height;
                made->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
                stbi_image_free(pixels);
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
                auto objects = data.Instantiate(root, &resolver);
                if (objects.size() != 1) {
                    for (auto& o : objects) SceneObject::DestroyImmediate(o);
                    error = "a template holds exactly one top object";
                    return {};
                }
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

AssetObject Bundle::LoadAsset(const std::string& name, std::optional<AssetKind> kind) {
    if (!m_Archive) return {};
    const BundleEntry* entry = Find(name, kind);
    if (!entry) return {};
    const AssetKind as = kind ? *kind : entry->kind;
    const auto key = std::make_pair(name, static_cast<int>(as));
    if (auto it = m_Cache.find(key); it != m_Cache.end()) {
        // A template destroyed by its user is made again.
        auto* object = std::get_if<Handle<SceneObject>>(&it->second);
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
