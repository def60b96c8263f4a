// Lays a text out into glyph quads inside a rectangle: lines broken at newlines and, when
// wrapping, before a word (or a CJK character) that would pass the right edge; each line aligned
// left, centre or right and the block top, middle or bottom. With rich text, tags take no room:
// <color=#RRGGBB[AA]> or <color=name> ... </color> colours, <b> ... </b> emboldens; other tags are
// dropped. Lines that would end below the rectangle are dropped when vertical overflow truncates.
//
// Glyphs are rasterised at fontSize * pixelScale pixels (the canvas's scale on screen) and
// placed in local units, so texts stay sharp at any canvas scale.
#pragma once

#include <string_view>
#include <vector>

#include "platform/render/Font.h"
#include "platform/render/VertexBuffer.h"
#include "platform/ui/UiRect.h"

namespace Platform {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextLayoutSettings {
    Font* font = nullptr;
    int fontSize = 14;
    float pixelScale = 1.0f;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool richText = true;
    Color color;  // of text outside colour tags; its alpha also fades tagged text
};

class TextLayout {
public:
    // Appends the glyph quads of text laid out in rect (local units) to out.
    void Layout(std::string_view text, const TextLayoutSettings& settings, const Rect& rect, VertexBuffer& out);
    // The size of the laid-out block, in local units (after the last Layout).
    Vec2 Extent() const { return m_Extent; }
    int LineCount() const { return static_cast<int>(m_Lines.size()); }

    // A colour name or #RGB, #RRGGBB, #RRGGBBAA; false when it is neither.
    static bool ParseColor(std::string_view text, Color& out);

private:
    struct Character {
        char32_t codePoint;
        Rgba8 color;
        bool bold;
        float advance;  // local units
        const Glyph* glyph;
    };
    struct Line {
        size_t begin, end;  // characters [begin, end)
        float width;
    };
    void Parse(std::string_view text, const TextLayoutSettings& settings);
    void BreakLines(float maxWidth, bool wrap);

    std::vector<Character> m_Characters;  // reused between layouts
    std::vector<Line> m_Lines;
    std::vector<Rgba8> m_ColorStack;
    Vec2 m_Extent{0.0f};
};

}  // namespace Platform
