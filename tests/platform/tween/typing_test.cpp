/*
 * Checks the text that TextTyping renders at a fraction from 0 to 1 of its target. Plain, rich and
 * space-filled cases are compared with exact strings, while filler drawn from a set of digits is
 * checked only for its range. Each test builds a typing, calls Render into a string and inspects
 * the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/tween/TextTyping.h"

using Platform::ScrambleMode;
using Platform::TextTyping;

namespace {

struct Case {
    const char* target;
    bool rich;
    ScrambleMode mode;
    const char* chars;
    float f;
    const char* expected;
};

TEST(TextTyping, ShowsTheReachedCharactersAndScramblesTheRest) {
    // The characters shown follow from count times fraction: 3 x 0.7 = 2.1 shows two of "1<2".
    // Rich "a<b>bc</b>d" counts only a, b, c and d, so 0.5 shows two of them.
    const Case cases[] = {
        {"hello", false, ScrambleMode::None, "", 0.0f, ""},
        {"hello", false, ScrambleMode::None, "", 0.4f, "he"},
        {"hello", false, ScrambleMode::None, "", 1.0f, "hello"},
        {"hello", false, ScrambleMode::Custom, " ", 0.4f, "he   "},
        {"hello", false, ScrambleMode::Custom, " ", 0.0f, "     "},
        // code points, not bytes
        {"你好世界", false, ScrambleMode::Custom, " ", 0.5f, "你好  "},
        {"你好世界", false, ScrambleMode::None, "", 0.75f, "你好世"},
        // tags take no time and stay, so the markup is balanced at every step
        {"a<b>bc</b>d", true, ScrambleMode::None, "", 0.5f, "a<b>b</b>"},
        {"a<b>bc</b>d", true, ScrambleMode::Custom, " ", 0.25f, "a<b>  </b> "},
        {"a<b>bc</b>d", false, ScrambleMode::None, "", 0.2f, "a<"},
        // an unclosed '<' is a character
        {"1<2", true, ScrambleMode::None, "", 0.7f, "1<"},
    };
    for (const Case& c : cases) {
        TextTyping typing(c.target, c.rich, c.mode, c.chars, 7);
        // Old content shows that Render replaces the string instead of appending to it.
        std::string out = "old";
        typing.Render(c.f, out);
        EXPECT_EQ(out, c.expected) << c.target << " at " << c.f;
    }
}

TEST(TextTyping, ScrambleDrawsFromItsSet) {
    TextTyping typing("abcdefgh", false, ScrambleMode::Numerals, "", 3);
    std::string out;
    typing.Render(0.25f, out);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out.substr(0, 2), "ab");
    for (char ch : out.substr(2)) EXPECT_TRUE(ch >= '0' && ch <= '9') << out;
}

TEST(TextTyping, InvalidUtf8TypesInReplacedInsteadOfThrowing) {
    // The literal is split because "\xffb" would be read as one hex escape.
    TextTyping typing(std::string("a\xff" "b"), false, ScrambleMode::None, "", 1);
    std::string out;
    typing.Render(1.0f, out);
    EXPECT_EQ(typing.CharacterCount(), 3u);
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'b');
}

}  // namespace
