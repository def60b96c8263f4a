// Typing a text in: at fraction f of the way, the first f of the target's characters show and
// the rest show as scramble characters (or nothing). Characters are UTF-8 code points; with rich
// text, markup tags <...> take no time and are always kept, so the markup stays balanced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// What typing shows for characters not yet reached.
enum class ScrambleMode : uint8_t {
    None,       // nothing: the text grows
    All,        // random letters and digits
    Uppercase,
    Lowercase,
    Numerals,
    Custom,     // random characters of the given set
};

class TextTyping {
public:
    TextTyping() = default;
    TextTyping(std::string target, bool richText, ScrambleMode mode, const std::string& customChars, uint32_t seed);

    // Writes the text at eased fraction f (0..1) into out, reusing its storage.
    void Render(float f, std::string& out);
    size_t CharacterCount() const { return m_Characters; }

private:
    struct Token {
        uint32_t offset;
        uint32_t length;
        bool tag;
    };
    uint32_t NextRandom();

    std::string m_Target;
    std::vector<Token> m_Tokens;
    std::vector<std::string> m_Scramble;  // one code point each; empty: grow without scramble
    size_t m_Characters = 0;
    uint32_t m_Random = 1;
};

}  // namespace Platform
