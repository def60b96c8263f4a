/*
 * Checks the text rules an update depends on: which names may be written, how file lists are read,
 * and how a version string becomes numbers. CheckName answers with an error text, empty for a name
 * it accepts, while the parsers return a value that tests false when they refuse. Good and bad
 * inputs are held in tables, and a failing table entry prints its input.
 */
#include <gtest/gtest.h>

#include "hotupdate/CResourceList.h"

using Framework::CResourceList;
using Framework::CVersion;

TEST(ResourceList, NamesThatMayBeWritten) {
    for (const char* ok : {"a", "lua/luaMain.lua", "ui/x.y/z", "..a", "a..", ".hidden", "update/x"})
        EXPECT_EQ(CResourceList::CheckName(ok), "") << ok;
    // Reserved dot folders match in any letter case. `update/x` above passes because it lacks the
    // dot.
    for (const char* bad : {"", "/abs", "a//b", "a/./b", "a/../b", "..", ".", "a/", "a\\b", "C:x", "a\tb", "a\x7f",
                            ".update", ".UPDATE/x", ".damaged", ".trash-1/x", ".previous/1", ".Previous"})
        EXPECT_NE(CResourceList::CheckName(bad), "") << bad;
    // What no file system stores: a segment above 255 bytes, a name above 1,024, more than 64 folders.
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "d/";
    EXPECT_EQ(CResourceList::CheckName(std::string(255, 's')), "");
    EXPECT_EQ(CResourceList::CheckName(deep + "f"), "");
    EXPECT_NE(CResourceList::CheckName(std::string(256, 's')), "");
    EXPECT_NE(CResourceList::CheckName(deep + "d/f"), "");
    std::string longName;
    // Six segments of 200 letters plus slashes make 1,206 bytes, 1,207 with the `f`. Segment
    // length and folder count stay within their limits, so only the total can refuse it.
    for (char c : std::string("abcdef")) longName += std::string(200, c) + "/";
    EXPECT_NE(CResourceList::CheckName(longName + "f"), "");
    EXPECT_TRUE(CResourceList::IsListOrVersionName("Files.TXT"));
    EXPECT_TRUE(CResourceList::IsListOrVersionName("version.txt"));
    EXPECT_FALSE(CResourceList::IsListOrVersionName("lua/version.txt"));
}

TEST(ResourceList, ServerListFormat) {
    std::string md5(32, 'a');
    std::string error;
    // A line without a bar is skipped, not refused, and spaces or a CR around the size are
    // dropped.
    auto list = CResourceList::ParseServerList(CResourceList::SplitLines("a|" + md5 + "|12\r\nno bar line\r\nb|" + md5 + "| 7 \n\n"), error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].size, 12);
    EXPECT_EQ((*list)[1].size, 7);
    for (std::string bad : {"a|" + md5, "a|" + md5.substr(1) + "|1", "a|" + md5 + "|-1", "a|" + md5 + "|x",
                            "a|" + md5 + "|1\na|" + md5 + "|2", "../a|" + md5 + "|1",
                            // a name that is another's folder, either way round, or one the set needs
                            "a|" + md5 + "|1\na/b|" + md5 + "|1", "a/b/c|" + md5 + "|1\na/b|" + md5 + "|1",
                            "lua|" + md5 + "|1", "files.txt/x|" + md5 + "|1",
                            // sizes that overflow a sum or lose precision
                            "a|" + md5 + "|9007199254740993",
                            "a|" + md5 + "|9000000000000000000\nb|" + md5 + "|9000000000000000000",
                            "a|" + md5 + "|9007199254740000\nb|" + md5 + "|9007199254740000"})
        EXPECT_FALSE(CResourceList::ParseServerList(CResourceList::SplitLines(bad), error)) << bad;
    // The sum may reach 2^53 = 9007199254740992 exactly; one more is refused above. Siblings may
    // share a folder, and size 0 is valid.
    EXPECT_TRUE(CResourceList::ParseServerList(CResourceList::SplitLines("a/b|" + md5 + "|0\na/c|" + md5 + "|9007199254740992"), error))
        << error;
    EXPECT_FALSE(CResourceList::ParsePackagedNames({"ui|x|1", "ui/page|x|1"}, error));
}

TEST(ResourceList, VersionRule) {
    // The first three parts fold into major as a*1000000 + b*10000 + c*100: 1.1.99 gives 1019900,
    // and 1.1.100 gives 1020000, the same as 1.2.0.
    struct Case {
        const char* text;
        int64_t major;
        int build;
    } cases[] = {{"1.0.2.7", 1000200, 7}, {"1.2.0.0", 1020000, 0}, {"1.1.99.0", 1019900, 0},
                 {"1.1.100.0", 1020000, 0}, {" 1.0.2.9\r", 1000200, 9}, {"1.0.2.9\r", 1000200, 9}};
    for (auto& c : cases) {
        auto v = CVersion::Parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->major, c.major) << c.text;
        EXPECT_EQ(v->build, c.build) << c.text;
    }
    // Exactly four unsigned numbers are required; signs, empty parts and trailing bytes are
    // refused.
    for (const char* bad : {"1.0.2", "1.0.x.1", "", "a.b.c.d", "1..2.3", "1.0.0.2.evil\x01", "1.0.0.2.3",
                            "1.0.0.2\x01", "1.0.-1.2", "1.0.0.+2"}) EXPECT_FALSE(CVersion::Parse(bad)) << bad;
}
