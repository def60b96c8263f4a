/*
 * Turns a string into coloured glyph quads in three passes. Parse strips the tags and yields one
 * character record with colour, glyph and advance per code point; BreakLines groups these into
 * index ranges; Layout picks the lines that fit, aligns them and appends the quads. The passes
 * share the member vectors, so they must run in that order, and each run clears what the last one
 * left. Glyph metrics arrive in pixels and are divided by pixelScale to become local units.
 */
#include "platform/ui/TextLayout.h"

#include <utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Platform {
namespace {

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
// Scripts written without spaces (CJK and their punctuation) may break between any characters.
bool BreaksAnywhere(char32_t c) { return c >= 0x2E80; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // std::tolower is undefined for negative values, hence the cast to unsigned char.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool TextLayout::ParseColor(std::string_view text, Color& out) {
    // Quotes come off only as a matching pair; the size check keeps a lone quote from counting as
    // both ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    static const struct {
        std::string_view name;
        Color color;
    } kNames[] = {{"red", {1, 0, 0, 1}},         {"green", {0, 0.5f, 0, 1}},   {"lime", {0, 1, 0, 1}},
                  {"blue", {0, 0, 1, 1}},        {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},
                  {"yellow", {1, 1, 0, 1}},      {"cyan", {0, 1, 1, 1}},       {"magenta", {1, 0, 1, 1}},
                  {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}},
                  {"purple", {0.5f, 0, 0.5f, 1}}, {"brown", {0.65f, 0.16f, 0.16f, 1}}};
    for (const auto& named : kNames)
        if (text == named.name) return out = named.color, true;
    if (text.empty() || text[0] != '#') return false;
    const std::string_view hex = text.substr(1);
    int digits[8];
    // At most eight digits are stored. A longer string passes this loop but matches none of the
    // accepted lengths below, so it ends as false.
    for (size_t i = 0; i < hex.size() && i < 8; ++i)
        if ((digits[i] = HexDigit(hex[i])) < 0) return false;
    if (hex.size() == 3 || hex.size() == 4) {
        float c[4] = {1, 1, 1, 1};
        // Multiplying by 17 doubles the digit: f gives 15 * 17 = 255, and 8 gives 136, the same as
        // 88 in the long form.
        for (size_t i = 0; i < hex.size(); ++i) c[i] = float(digits[i] * 17) / 255.0f;
        return out = {c[0], c[1], c[2], c[3]}, true;
    }
    if (hex.size() == 6 || hex.size() == 8) {
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < hex.size() / 2; ++i) c[i] = float(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
        return out = {c[0], c[1], c[2], c[3]}, true;
    }
    return false;
}

void TextLayout::Parse(std::string_view text, const TextLayoutSettings& s) {
    m_Characters.clear();
    m_ColorStack.clear();
    const Rgba8 base = Rgba8::FromColor(s.color);
    // Layout computes its pixel size by the same formula, and the two must agree or line metrics
    // would belong to another glyph size. Size 14 at scale 1.5 gives 21.
    const int pixels = std::max(1, int(std::lround(float(s.fontSize) * s.pixelScale)));
    int bold = 0;
    auto it = text.begin();
    while (it != text.end()) {
        if (s.richText && *it == '<') {
            // A '<' with no '>' after it is not a tag and is drawn as an ordinary character.
            const size_t close = text.find('>', size_t(it - text.begin()));
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(size_t(it - text.begin()) + 1, close - size_t(it - text.begin()) - 1);
                if (tag.starts_with("color=")) {
                    Color c;
                    if (ParseColor(tag.substr(6), c)) {
                        Rgba8 tagged = Rgba8::FromColor(c);
                        // The text's own alpha scales the tag's: a half-transparent tag (128) in a
                        // text of alpha 128 gets 128 * 128 / 255 = 64.
                        tagged.a = uint8_t(tagged.a * base.a / 255);
                        m_ColorStack.push_back(tagged);
                    } else {
                        // An unreadable colour still pushes an entry, repeating the current
                        // colour, so that its closing tag does not pop the colour of an enclosing
                        // tag.
                        m_ColorStack.push_back(m_ColorStack.empty() ? base : m_ColorStack.back());
                    }
                } else if (tag == "/color") {
                    if (!m_ColorStack.empty()) m_ColorStack.pop_back();
                } else if (tag == "b") {
                    // Counted rather than flagged, so nested bold tags end with the outermost one.
                    ++bold;
                } else if (tag == "/b") {
                    bold = std::max(0, bold - 1);
                }
                it = text.begin() + std::ptrdiff_t(close + 1);
                continue;
            }
        }
        char32_t c;
        try {
            c = utf8::next(it, text.end());
        } catch (const utf8::exception&) {
            ++it;  // a broken byte shows as the replacement character
            c = 0xFFFD;
        }
        // Dropped so that a carriage return and line feed pair makes one line break.
        if (c == '\r') continue;
        Character ch{c, m_ColorStack.empty() ? base : m_ColorStack.back(), bold > 0, 0.0f, nullptr};
        if (c != '\n' && s.font) {
            // The address is kept until Layout builds the quads, so it has to stay valid while
            // later characters fetch their glyphs.
            ch.glyph = &s.font->GetGlyph(c, pixels, ch.bold);
            ch.advance = ch.glyph->advance / s.pixelScale;
        }
        m_Characters.push_back(ch);
    }
}

void TextLayout::BreakLines(float maxWidth, bool wrap) {
    m_Lines.clear();
    size_t begin = 0;
    // The bound includes the size itself so that a trailing newline yields an empty last line:
    // "a\n" gives the ranges [0, 1) and [2, 2).
    while (begin <= m_Characters.size()) {
        float x = 0.0f;
        size_t end = begin, lastBreak = SIZE_MAX;
        bool newline = false;
        for (; end < m_Characters.size(); ++end) {
            const Character& ch = m_Characters[end];
            if (ch.codePoint == '\n') {
                newline = true;
                break;
            }
            // Requiring end > begin puts at least one character on each wrapped line, so the loop
            // advances even when the width is smaller than a glyph. Spaces may pass the edge, as
            // they are trimmed from the line's end anyway.
            if (wrap && end > begin && x + ch.advance > maxWidth + 0.01f && !IsSpace(ch.codePoint)) {
                if (BreaksAnywhere(ch.codePoint) || (end > begin && BreaksAnywhere(m_Characters[end - 1].codePoint)))
                    lastBreak = end;
                if (lastBreak == SIZE_MAX || lastBreak <= begin) lastBreak = end;  // a word longer than the line
                // Goes back to the last allowed break. For "ab cd" with advances of 10 and a width
                // of 45, c still fits but d would reach 50, so the line ends at 3 and c moves down
                // with d.
                end = lastBreak;
                break;
            }
            if (IsSpace(ch.codePoint)) lastBreak = end + 1;
            else if (BreaksAnywhere(ch.codePoint) && end > begin) lastBreak = end;
            x += ch.advance;
        }
        // The line's width leaves out trailing spaces, so wrapped lines align on their words.
        size_t visibleEnd = end;
        while (visibleEnd > begin && IsSpace(m_Characters[visibleEnd - 1].codePoint)) --visibleEnd;
        float width = 0.0f;
        for (size_t i = begin; i < visibleEnd; ++i) width += m_Characters[i].advance;
        m_Lines.push_back({begin, visibleEnd, width});
        if (end >= m_Characters.size()) break;
        // Steps over the newline character itself; after a wrap the next line starts at the break.
        begin = newline ? end + 1 : end;
        if (!newline)
            while (begin < m_Characters.size() && IsSpace(m_Characters[begin].codePoint)) ++begin;
        if (begin == m_Characters.size() && !newline) break;
    }
}

void TextLayout::Layout(std::string_view text, const TextLayoutSettings& s, const Rect& rect, VertexBuffer& out) {
    // Reset before the early return, so an empty text reports no size and no lines.
    m_Extent = Vec2(0.0f);
    m_Lines.clear();
    if (!s.font || text.empty()) return;
    Parse(text, s);
    BreakLines(rect.size.x, s.horizontalOverflow == HorizontalWrapMode::Wrap);

    const int pixels = std::max(1, int(std::lround(float(s.fontSize) * s.pixelScale)));
    const float scale = 1.0f / s.pixelScale;
    const float lineHeight = s.font->LineHeight(pixels) * scale * s.lineSpacing;
    const float ascender = s.font->Ascender(pixels) * scale;
    const float descender = s.font->Descender(pixels) * scale;
    // Lines that would end below the rectangle are dropped when truncating (the first one stays
    // only when it fits too).
    size_t lineCount = m_Lines.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        const float firstHeight = ascender - descender;
        // With an ascender of 12, a descender of -4, a line height of 20 and a rectangle 50 high,
        // the first line takes 16 and 1 + floor(34 / 20) = 2 lines fit. The small additions absorb
        // rounding errors.
        if (firstHeight > rect.size.y + 0.5f) lineCount = 0;
        else lineCount = std::min(lineCount, size_t(1 + std::floor((rect.size.y - firstHeight) / lineHeight + 0.001f)));
    }
    const float blockHeight = lineCount ? (ascender - descender) + lineHeight * float(lineCount - 1) : 0.0f;
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, so column 2 and row 1.
    const int column = int(s.alignment) % 3, row = int(s.alignment) / 3;
    float top = rect.Max().y;
    // Here y grows upwards and top is the block's upper edge: a block 36 high in a rectangle from
    // 0 to 50 gets 43, leaving 7 above and below.
    if (row == 1) top = rect.min.y + (rect.size.y + blockHeight) * 0.5f;
    if (row == 2) top = rect.min.y + blockHeight;
    float widest = 0.0f;
    for (size_t l = 0; l < lineCount; ++l) {
        const Line& line = m_Lines[l];
        widest = std::max(widest, line.width);
        float penX = rect.min.x;
        if (column == 1) penX = rect.min.x + (rect.size.x - line.width) * 0.5f;
        if (column == 2) penX = rect.Max().x - line.width;
        // Whole pixels on screen keep glyph bitmaps unfiltered.
        penX = std::round(penX * s.pixelScale) * scale;
        const float baseline = std::round((top - ascender - lineHeight * float(l)) * s.pixelScale) * scale;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Character& ch = m_Characters[i];
            // Characters without a bitmap, such as spaces, draw nothing but still move the pen.
            if (ch.glyph && ch.glyph->width > 0) {
                const Glyph& g = *ch.glyph;
                const Vec2 min(penX + float(g.left) * scale, baseline + float(g.top - g.height) * scale);
                const Vec2 max = min + Vec2(float(g.width), float(g.height)) * scale;
                out.AddRect(min, max, ch.color, g.uv);
            }
            penX += ch.advance;
        }
    }
    m_Extent = {widest, blockHeight};
    // Cut only now, so that LineCount reports the lines kept after truncation.
    m_Lines.resize(lineCount);
}

}  // namespace Platform
