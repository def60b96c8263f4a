/*
 * Maps asset kinds to their names and back, and derives an asset's kind and name from its file
 * path. Everything rests on two constant tables searched in order, with no other state.
 * AssetKindForFile and AssetNameForFile find the extension by the same rule, the last dot of the
 * base name unless it comes first, so a file whose extension is ignored for its kind also keeps
 * its full name.
 */
#include "platform/bundle/Assets.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Platform {
namespace {

struct KindName {
    AssetKind kind;
    const char* name;
};
// Each kind needs a row here, or AssetKindName reports it as "data" and the name no longer leads
// back to it. The array size must equal the number of rows, since a spare entry would hold a null
// name that the comparison cannot take.
constexpr std::array<KindName, 8> kKindNames{{{AssetKind::Text, "text"},
                                               {AssetKind::Texture, "texture"},
                                               {AssetKind::Sprite, "sprite"},
                                               {AssetKind::Audio, "audio"},
                                               {AssetKind::Template, "template"},
                                               {AssetKind::Skeleton, "skeleton"},
                                               {AssetKind::Data, "data"},
                                               {AssetKind::Font, "font"}}};

struct ExtensionKind {
    const char* extension;
    AssetKind kind;
};
// Extensions are written in lower case with their dot, because the lookup lower-cases the file's
// own before comparing. No extension yields Texture; images are listed as Sprite. The size must
// match the rows here too.
constexpr std::array<ExtensionKind, 18> kExtensions{{{".txt", AssetKind::Text},
                                                     {".json", AssetKind::Text},
                                                     {".lua", AssetKind::Text},
                                                     {".csv", AssetKind::Text},
                                                     {".xml", AssetKind::Text},
                                                     {".png", AssetKind::Sprite},
                                                     {".jpg", AssetKind::Sprite},
                                                     {".jpeg", AssetKind::Sprite},
                                                     {".tga", AssetKind::Sprite},
                                                     {".bmp", AssetKind::Sprite},
                                                     {".wav", AssetKind::Audio},
                                                     {".ogg", AssetKind::Audio},
                                                     {".template", AssetKind::Template},
                                                     {".skel", AssetKind::Skeleton},
                                                     {".atlas", AssetKind::Text},
                                                     {".ttf", AssetKind::Font},
                                                     {".otf", AssetKind::Font},
                                                     {".ttc", AssetKind::Font}}};

// Splits at '/' only. The result is a view into path and lives no longer than its characters.
std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* AssetKindName(AssetKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "data";
}

// The match is exact, including case. An unknown name gives nullopt, which keeps it apart from a
// real "data".
std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (const auto& k : kKindNames)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

// "UI/Page.PNG" has base "Page.PNG" and extension ".png", so it is a Sprite. Looking at the base
// name alone keeps a dot in a folder from counting: "v1.2/readme" is Data. So is ".txt", whose
// only dot comes first.
AssetKind AssetKindForFile(std::string_view fileName) {
    const std::string_view base = BaseName(fileName);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return AssetKind::Data;
    std::string extension(base.substr(dot));
    // The character goes in as unsigned char because tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& e : kExtensions)
        if (extension == e.extension) return e.kind;
    return AssetKind::Data;
}

// Folders and case are kept. Files that differ only in extension get the same name: "ui/page.png"
// and "ui/page.txt" both become "ui/page".
std::string AssetNameForFile(std::string_view relativePath) {
    const std::string_view base = BaseName(relativePath);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(relativePath);
    // Cuts the extension's length off the whole path: for "ui/page.template" that is 16 - (13 - 4)
    // = 7 characters.
    return std::string(relativePath.substr(0, relativePath.size() - (base.size() - dot)));
}

}  // namespace Platform
