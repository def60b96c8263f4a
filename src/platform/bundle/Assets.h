// The assets a bundle holds, by kind. An asset is named by its path inside the bundle's source
// folder without the file extension ("ui/page" for ui/page.template); the kind comes from the
// extension when the bundle is packed and is stored in the bundle's index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/render/Font.h"
#include "platform/render/Texture.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

enum class AssetKind {
    Text,      // .txt .json .lua .csv .xml: text (bytes kept as they are)
    Texture,   // an image loaded as a texture
    Sprite,    // .png .jpg .tga .bmp: an image; loads as a sprite or as a texture
    Audio,     // .wav .ogg: decoded into an audio clip
    Template,  // .template: scene data that builds into a template object
    Skeleton,  // .skel: skeletal-animation data, opaque bytes
    Data,      // any other file: opaque bytes
    Font,      // .ttf .otf .ttc: a font for UI texts
};

// "text", "texture", "sprite", "audio", "template", "skeleton", "data", "font".
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(std::string_view name);
// The kind a packed file gets from its extension (lower-cased), Data when none fits.
AssetKind AssetKindForFile(std::string_view fileName);
// The file name without its last extension: "ui/page.template" -> "ui/page".
std::string AssetNameForFile(std::string_view relativePath);

struct TextAsset {
    std::string name;
    std::string text;  // the file's bytes
};
using TextAssetPtr = std::shared_ptr<const TextAsset>;

// Skeletal-animation data and plain files: a name and the bytes, for whoever understands them.
struct DataAsset {
    std::string name;
    std::vector<uint8_t> bytes;
};
using DataAssetPtr = std::shared_ptr<const DataAsset>;

// One loaded asset of any kind. A template is a scene object owned by its bundle (inactive,
// kept across scene loads, destroyed when the bundle unloads); clone it to use it.
using AssetObject = std::variant<std::monostate, TextAssetPtr, TexturePtr, SpritePtr, AudioClipPtr,
                                 Handle<SceneObject>, DataAssetPtr, FontPtr>;

inline bool IsEmptyAsset(const AssetObject& asset) { return std::holds_alternative<std::monostate>(asset); }

}  // namespace Platform
