// Fonts: a FreeType face read from the bytes of a .ttf, .otf or .ttc file, with its glyphs
// rasterised on first use into a glyph atlas (one coverage texture per font, glyphs of every
// size and weight packed in shelves). Bold without a bold face is made by emboldening outlines.
//
// A code point the face lacks is drawn as a hollow box the size of a capital letter; the first
// time each one is asked for, one warning line names it. The default font is WenQuanYi Micro Hei
// (found through fontconfig), which covers Latin and Chinese.
// Main thread only (glyphs are made while meshes are filled).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/render/Texture.h"

namespace Platform {

class Font;
using FontPtr = std::shared_ptr<Font>;

// The atlas: 8-bit coverage, uploaded as a one-channel texture (sampled in the red channel);
// rows written since the last upload go up on the next draw.
class GlyphAtlas : public Texture {
public:
    static constexpr int kSize = 2048;
    GlyphAtlas();
    ~GlyphAtlas() override;

    // Places a bitmap (rows from the top); false when the atlas is full.
    bool Place(int w, int h, const uint8_t* rows, int pitch, int& x, int& y);
    uint8_t CoverageAt(int x, int y) const { return m_Coverage[static_cast<size_t>(y) * kSize + x]; }
    unsigned GpuTexture() const override;

private:
    std::vector<uint8_t> m_Coverage;  // kSize * kSize, rows from the top
    int m_ShelfX = 1, m_ShelfY = 1, m_ShelfHeight = 0;
    mutable int m_DirtyTop = 0, m_DirtyBottom = kSize;  // rows not yet on the GPU: [top, bottom)
};

struct Glyph {
    // In pixels: the bitmap's size and its offset from the pen (x right, y up to the top row).
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0.0f;
    Vec4 uv{0.0f};  // (left, bottom, right, top) in the atlas
    bool missing = false;
};

class Font {
public:
    // nullptr and a reason in error when FreeType cannot read the bytes.
    static FontPtr FromBytes(std::string name, std::vector<uint8_t> bytes, std::string& error);
    static FontPtr FromFile(const std::string& path, std::string& error);
    // The default font, made once; nullptr (one error line) when the system has none.
    static FontPtr Default();
    // The default font's file ("" when the system has none), for packing it with a game.
    static std::string DefaultFontFile();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return m_Name; }
    // The glyph of a code point at a pixel size, rasterised into the atlas on first use.
    const Glyph& GetGlyph(char32_t codePoint, int pixelSize, bool bold);
    bool HasGlyph(char32_t codePoint) const;
    // Line metrics at a pixel size, in pixels.
    float Ascender(int pixelSize);
    float Descender(int pixelSize);  // negative: below the baseline
    float LineHeight(int pixelSize);
    // Made on first use: a font loaded but never drawn costs no atlas memory (4 MiB).
    const std::shared_ptr<GlyphAtlas>& Atlas();

private:
    Font() = default;
    bool SetSize(int pixelSize);
    Glyph MakeGlyph(char32_t codePoint, int pixelSize, bool bold);
    Glyph MakeBox(int pixelSize);

    std::string m_Name;
    std::vector<uint8_t> m_Bytes;  // FreeType reads the face from them
    void* m_Face = nullptr;        // FT_Face
    int m_Size = 0;
    std::shared_ptr<GlyphAtlas> m_Atlas;
    std::unordered_map<uint64_t, Glyph> m_Glyphs;
    std::unordered_set<char32_t> m_ReportedMissing;
    bool m_AtlasFullReported = false;
};

}  // namespace Platform
