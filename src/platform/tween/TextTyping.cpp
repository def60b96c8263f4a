/*
 * Cuts a text into tokens once, so that showing it at a fraction takes a single pass that copies
 * or scrambles each one. The constructor repairs both strings, splits the scramble set into code
 * points, and splits the target into characters and, for rich text, whole tags. Render then walks
 * the tokens with a character count, drawing scramble letters from random state kept between
 * calls.
 */
#include "platform/tween/TextTyping.h"

#include <utf8.h>

#include <cmath>

#include "platform/tween/TweenEngine.h"

namespace Platform {
namespace {

// Needs valid UTF-8: utf8::next throws on a broken sequence, so the constructor repairs the set
// before calling this.
std::vector<std::string> SplitCodePoints(const std::string& text) {
    std::vector<std::string> out;
    auto it = text.begin();
    while (it != text.end()) {
        auto begin = it;
        utf8::next(it, text.end());
        out.emplace_back(begin, it);
    }
    return out;
}

std::string ScrambleSet(ScrambleMode mode, const std::string& custom) {
    switch (mode) {
        case ScrambleMode::None: return "";
        case ScrambleMode::All: return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        case ScrambleMode::Uppercase: return "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        case ScrambleMode::Lowercase: return "abcdefghijklmnopqrstuvwxyz";
        case ScrambleMode::Numerals: return "0123456789";
        case ScrambleMode::Custom: return custom;
    }
    return "";
}

}  // namespace

// The seed is made odd because xorshift never leaves a state of zero.
TextTyping::TextTyping(std::string target, bool richText, ScrambleMode mode, const std::string& customChars,
                       uint32_t seed)
    : m_Target(std::move(target)), m_Random(seed | 1u) {
    // Invalid UTF-8 is replaced, so a bad string types in instead of throwing mid-tween.
    if (!utf8::is_valid(m_Target.begin(), m_Target.end())) m_Target = utf8::replace_invalid(m_Target);
    std::string set = ScrambleSet(mode, customChars);
    if (!utf8::is_valid(set.begin(), set.end())) set = utf8::replace_invalid(set);
    m_Scramble = SplitCodePoints(set);

    auto it = m_Target.begin();
    while (it != m_Target.end()) {
        const auto begin = it;
        if (richText && *it == '<') {
            // A '<' with no '>' after it falls through and is typed as an ordinary character.
            const size_t close = m_Target.find('>', static_cast<size_t>(it - m_Target.begin()));
            if (close != std::string::npos) {
                it = m_Target.begin() + static_cast<std::ptrdiff_t>(close + 1);
                m_Tokens.push_back({static_cast<uint32_t>(begin - m_Target.begin()), static_cast<uint32_t>(it - begin), true});
                continue;
            }
        }
        utf8::next(it, m_Target.end());
        m_Tokens.push_back({static_cast<uint32_t>(begin - m_Target.begin()), static_cast<uint32_t>(it - begin), false});
        ++m_Characters;
    }
}

uint32_t TextTyping::NextRandom() {
    // xorshift32: deterministic per tween, no allocation.
    m_Random ^= m_Random << 13;
    m_Random ^= m_Random >> 17;
    m_Random ^= m_Random << 5;
    return m_Random;
}

void TextTyping::Render(float f, std::string& out) {
    // Rounded down: 5 characters at 0.5 give floor(2.5) = 2 shown. Eases that overshoot are held
    // to none below 0 and to all from 1 up.
    const size_t shown = f >= 1.0f ? m_Characters
                                   : static_cast<size_t>(std::floor(std::max(0.0f, f) * static_cast<float>(m_Characters)));
    out.clear();
    size_t characters = 0;
    for (const Token& token : m_Tokens) {
        if (token.tag || characters < shown) {
            out.append(m_Target, token.offset, token.length);
        } else if (!m_Scramble.empty()) {
            // Drawn anew on each call, so hidden characters can change from one render to the
            // next.
            out += m_Scramble[NextRandom() % m_Scramble.size()];
        }
        if (!token.tag) ++characters;
    }
}

}  // namespace Platform
