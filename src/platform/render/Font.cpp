/*
 * Turns font bytes into a FreeType face, and its glyphs into atlas rectangles with metrics and
 * texture coordinates. GetGlyph() looks in the font's cache and on a miss calls MakeGlyph(), which
 * hands over to MakeBox() for a code point the face lacks; both copy their pixels into the atlas
 * with Place(). Place() writes to memory and widens a range of changed rows, which GpuTexture()
 * uploads when the texture is next asked for. The face holds one current pixel size, so metrics
 * and glyphs go through SetSize() before they are read.
 */
#include "platform/render/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/loop/Log.h"
#include "platform/render/Gpu.h"

namespace Platform {
namespace {

FT_Library Library() {
    // A failed start is kept as null and not tried again; FromBytes() checks for it before using
    // the library.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

// Faces are made and freed under one lock (bundles may decode fonts off the main thread);
// each face is then used by one thread at a time.
std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Packs the cache key: bold in bit 0, the size in bits 1 to 19, the code point from bit 20 up, so
// the parts cannot overlap. 'A' (0x41) at 16 pixels in bold gives 0x4100021.
uint64_t GlyphKey(char32_t codePoint, int pixelSize, bool bold) {
    return (uint64_t(codePoint) << 20) | (uint64_t(pixelSize & 0x7ffff) << 1) | (bold ? 1u : 0u);
}

constexpr const char* kDefaultFamily = "WenQuanYi Micro Hei";

std::string FindDefaultFontFile() {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kDefaultFamily));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        // Fontconfig answers with the closest font it has, so the family name is compared to turn
        // down a substitute. The path is copied into a std::string because file points into match,
        // which is destroyed below.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            std::string(reinterpret_cast<char*>(family)) == kDefaultFamily)
            path = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcFini();  // the path is all the engine needs from fontconfig
    return path;
}

}  // namespace

// ---- atlas ----

GlyphAtlas::GlyphAtlas() : m_Coverage(static_cast<size_t>(kSize) * kSize, 0) {
    name = "glyph atlas";
    width = height = kSize;
    readable = false;
}

GlyphAtlas::~GlyphAtlas() = default;

// Fills the current shelf from left to right and opens a new one below its tallest bitmap when the
// width runs out. One empty pixel stays around each bitmap, so linear sampling at an edge does not
// pick up a neighbour. The first bitmap, 10 by 12, lands at (1, 1) and the next starts at x = 12.
// On false, x and y are left untouched.
bool GlyphAtlas::Place(int w, int h, const uint8_t* rows, int pitch, int& x, int& y) {
    if (w + 2 > kSize || h + 2 > kSize) return false;
    if (m_ShelfX + w + 1 > kSize) {  // next shelf
        m_ShelfY += m_ShelfHeight + 1;
        m_ShelfX = 1;
        m_ShelfHeight = 0;
    }
    if (m_ShelfY + h + 1 > kSize) return false;
    x = m_ShelfX;
    y = m_ShelfY;
    for (int row = 0; row < h; ++row)
        std::copy(rows + static_cast<ptrdiff_t>(row) * pitch, rows + static_cast<ptrdiff_t>(row) * pitch + w,
                  m_Coverage.begin() + static_cast<ptrdiff_t>(y + row) * kSize + x);
    m_ShelfX += w + 1;
    m_ShelfHeight = std::max(m_ShelfHeight, h);
    m_DirtyTop = std::min(m_DirtyTop, y);
    m_DirtyBottom = std::max(m_DirtyBottom, y + h);
    return true;
}

unsigned GlyphAtlas::GpuTexture() const {
    if (!m_GpuTexture) {
        m_GpuTexture = Gpu::MakeTexture(kSize, kSize, Gpu::TextureFormat::Coverage8);
        if (!m_GpuTexture) return 0;
        // A new texture holds none of the rows yet, so all of them are marked for the upload
        // below.
        m_DirtyTop = 0;
        m_DirtyBottom = kSize;
    }
    if (m_DirtyTop < m_DirtyBottom) {
        Gpu::UploadFromTop(m_GpuTexture, Gpu::TextureFormat::Coverage8, kSize, 0, m_DirtyTop, kSize,
                           m_DirtyBottom - m_DirtyTop, m_Coverage.data() + static_cast<size_t>(m_DirtyTop) * kSize,
                           kSize);
        // An empty range is stored as top = kSize and bottom = 0, so that the min and max in
        // Place() take the next bitmap's rows as they are.
        m_DirtyTop = kSize;
        m_DirtyBottom = 0;
    }
    return m_GpuTexture;
}

// ---- font ----

FontPtr Font::FromBytes(std::string name, std::vector<uint8_t> bytes, std::string& error) {
    if (!Library()) {
        error = "FreeType cannot start";
        return nullptr;
    }
    FontPtr font(new Font);
    font->m_Name = std::move(name);
    font->m_Bytes = std::move(bytes);
    FT_Face face = nullptr;
    // Must be declared after font: on the failure return the lock is released first, and only then
    // does ~Font() run and take the same non-recursive mutex. The other way round it would lock
    // twice on one thread.
    std::lock_guard lock(LibraryMutex());
    const FT_Error code = FT_New_Memory_Face(Library(), font->m_Bytes.data(), FT_Long(font->m_Bytes.size()), 0, &face);
    if (code != 0 || !face) {
        // FT_Error_String() returns null when FreeType is built without its error texts, hence the
        // fallback to the number.
        const char* reason = FT_Error_String(code);
        error = std::string("not a font FreeType can read (") + (reason ? reason : "error " + std::to_string(code)) + ")";
        return nullptr;
    }
    font->m_Face = face;
    return font;
}

FontPtr Font::FromFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    // tellg() gives -1 on failure; the clamp keeps that from becoming a huge size.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read " + path;
        return nullptr;
    }
    const size_t slash = path.find_last_of('/');
    return FromBytes(slash == std::string::npos ? path : path.substr(slash + 1), std::move(bytes), error);
}

std::string Font::DefaultFontFile() {
    static const std::string path = FindDefaultFontFile();
    return path;
}

FontPtr Font::Default() {
    // The result is kept even when it is null, so a failed search is neither repeated nor logged
    // again.
    static FontPtr font = [] {
        std::string error;
        const std::string path = DefaultFontFile();
        FontPtr made = path.empty() ? nullptr : FromFile(path, error);
        if (!made)
            Log::Error(std::string("No default font: ") + kDefaultFamily +
                       (path.empty() ? " is not installed (fonts-wqy-microhei)" : " cannot be read: " + error));
        return made;
    }();
    return font;
}

Font::~Font() {
    // The face is freed in the body, before the members go, so m_Bytes is still there while
    // FreeType closes it. m_Face is null when FromBytes() gave up.
    std::lock_guard lock(LibraryMutex());
    if (m_Face) FT_Done_Face(Face(m_Face));
}

// Skips FreeType when the size is already set. m_Size changes only on success, so a refused size
// is tried again on the next call.
bool Font::SetSize(int pixelSize) {
    if (pixelSize == m_Size) return true;
    if (FT_Set_Pixel_Sizes(Face(m_Face), 0, FT_UInt(pixelSize)) != 0) return false;
    m_Size = pixelSize;
    return true;
}

const std::shared_ptr<GlyphAtlas>& Font::Atlas() {
    if (!m_Atlas) m_Atlas = std::make_shared<GlyphAtlas>();
    return m_Atlas;
}

bool Font::HasGlyph(char32_t codePoint) const { return FT_Get_Char_Index(Face(m_Face), codePoint) != 0; }

float Font::Ascender(int pixelSize) {
    if (!SetSize(pixelSize)) return float(pixelSize) * 0.8f;
    // FreeType gives these metrics in 1/64 pixel: 1216 means 19 pixels. If the size cannot be set,
    // the three metrics fall back to fixed shares of it, at 20 pixels 16, -4 and 24.
    return float(Face(m_Face)->size->metrics.ascender) / 64.0f;
}

float Font::Descender(int pixelSize) {
    if (!SetSize(pixelSize)) return float(pixelSize) * -0.2f;
    return float(Face(m_Face)->size->metrics.descender) / 64.0f;
}

float Font::LineHeight(int pixelSize) {
    if (!SetSize(pixelSize)) return float(pixelSize) * 1.2f;
    return float(Face(m_Face)->size->metrics.height) / 64.0f;
}

const Glyph& Font::GetGlyph(char32_t codePoint, int pixelSize, bool bold) {
    // Clamped before the key is made, so sizes 512 and 600 share one cache entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    const uint64_t key = GlyphKey(codePoint, pixelSize, bold);
    auto found = m_Glyphs.find(key);
    if (found != m_Glyphs.end()) return found->second;
    // References into an unordered_map survive rehashing, so glyphs returned earlier stay valid as
    // more are added. Blank results are cached too: a glyph that found the atlas full is not tried
    // again.
    return m_Glyphs.emplace(key, MakeGlyph(codePoint, pixelSize, bold)).first->second;
}

Glyph Font::MakeGlyph(char32_t codePoint, int pixelSize, bool bold) {
    FT_Face face = Face(m_Face);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    const bool whitespace = codePoint == ' ' || codePoint == '\t' || codePoint == 0x3000 || codePoint == 0xA0;
    if (index == 0 && !whitespace) {
        if (m_ReportedMissing.insert(codePoint).second) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", unsigned(codePoint));
            Log::Warning("Font '" + m_Name + "' has no glyph for " + hex + ": drawn as a box");
        }
        return MakeBox(pixelSize);
    }
    Glyph glyph;
    if (!SetSize(pixelSize) || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return glyph;
    // Works on the outline, so it has to come before rendering; it also widens the advance, which
    // is therefore read afterwards.
    if (bold) FT_GlyphSlot_Embolden(face->glyph);
    glyph.advance = float(face->glyph->advance.x) / 64.0f;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    // A glyph without ink, such as a space, takes no atlas room but keeps its advance, so the pen
    // still moves.
    if (glyph.width == 0 || glyph.height == 0) return glyph;
    int x = 0, y = 0;
    if (!Atlas()->Place(glyph.width, glyph.height, bitmap.buffer, bitmap.pitch, x, y)) {
        if (!m_AtlasFullReported) Log::Warning("Font '" + m_Name + "': the glyph atlas is full, new glyphs are not drawn");
        m_AtlasFullReported = true;
        glyph.width = glyph.height = 0;
        return glyph;
    }
    const float size = float(GlyphAtlas::kSize);
    // Atlas rows count from the top but v counts from the bottom, hence the flip. A glyph 12 high
    // at y = 1 gets a bottom v of 1 - 13/2048 and a top v of 1 - 1/2048.
    glyph.uv = {float(x) / size, 1.0f - float(y + glyph.height) / size, float(x + glyph.width) / size, 1.0f - float(y) / size};
    return glyph;
}

Glyph Font::MakeBox(int pixelSize) {
    Glyph glyph;
    // At 32 pixels the box is 16 by 22 with a 2-pixel line and a gap of 4 on each side, so it
    // advances 24. The minimum of 3 by 4 leaves a hole inside the 1-pixel line at tiny sizes.
    const int w = std::max(3, pixelSize / 2), h = std::max(4, pixelSize * 7 / 10);
    const int line = std::max(1, pixelSize / 16);
    std::vector<uint8_t> box(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < line || y < line || x >= w - line || y >= h - line) box[static_cast<size_t>(y) * w + x] = 255;
    int ax = 0, ay = 0;
    glyph.advance = float(w + std::max(1, pixelSize / 8) * 2);
    // Set before Place(), so the glyph counts as missing even when the atlas has no room for its
    // box.
    glyph.missing = true;
    if (!Atlas()->Place(w, h, box.data(), w, ax, ay)) return glyph;
    glyph.width = w;
    glyph.height = h;
    glyph.left = std::max(1, pixelSize / 8);
    glyph.top = h;
    const float size = float(GlyphAtlas::kSize);
    glyph.uv = {float(ax) / size, 1.0f - float(ay + h) / size, float(ax + w) / size, 1.0f - float(ay) / size};
    return glyph;
}

}  // namespace Platform
