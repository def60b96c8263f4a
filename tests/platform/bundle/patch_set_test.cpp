// Patches between resource sets: the zstd patch itself (made, applied, and refused when damaged
// or of another size), and `quon pack --previous` writing patches.txt and patches/ beside the set
// and into the server tree.
#include <gtest/gtest.h>

#include <random>

#include "BundleTestFiles.h"
#include "platform/bundle/PatchSet.h"
#include "platform/codec/Patch.h"
#include "platform/loop/Engine.h"

using namespace Platform;
using namespace BundleTest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// A script of a few hundred lines, one of which names the edit.
std::string Script(const std::string& edit) {
    std::string text = "luaMain = {}\n";
    for (int i = 0; i < 300; ++i) text += "luaMain.value" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
    return text + "luaMain.edit = '" + edit + "'\n";
}

std::string Text(const fs::path& p) {
    auto bytes = ReadFile(p);
    return std::string(bytes.begin(), bytes.end());
}

// Applies into memory; the error when it fails.
std::string ApplyTo(const std::vector<uint8_t>& old, const std::vector<uint8_t>& patch, uint64_t size,
                    std::vector<uint8_t>& out) {
    std::string error;
    out.clear();
    bool ok = Patch::Apply(old, patch, size, [&](Codec::ByteView chunk, std::string&) {
        out.insert(out.end(), chunk.begin(), chunk.end());
        return true;
    }, error);
    return ok ? "" : error;
}

}  // namespace

TEST(PatchTest, AnEditInTheMiddleCostsAFewBytesAndAppliesExactly) {
    auto old = Noise(600 * 1024, 1);
    auto fresh = old;
    for (size_t i = 300000; i < 300100; ++i) fresh[i] ^= 0x5a;
    fresh.insert(fresh.begin() + 1000, 77, 0x11);  // an insertion shifts everything after it
    auto patch = Patch::Create(old, fresh);
    EXPECT_LT(patch.size(), 1024u) << "only what differs is carried";
    std::vector<uint8_t> out;
    EXPECT_EQ(ApplyTo(old, patch, fresh.size(), out), "");
    EXPECT_EQ(out, fresh);
}

TEST(PatchTest, ApplyRefusesWhatIsNotExactlyThePatchOfThatSize) {
    auto old = Noise(200 * 1024, 2);
    auto fresh = old;
    fresh[5] = 9;
    const auto patch = Patch::Create(old, fresh);
    auto cut = patch;
    cut.resize(cut.size() / 2);
    auto trailing = patch;
    trailing.push_back(0);
    auto flipped = patch;
    flipped[flipped.size() / 2] ^= 0xff;
    auto otherOld = Noise(200 * 1024, 3);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* old;
        const std::vector<uint8_t>* patch;
        uint64_t size;
    } cases[] = {
        {"listed size one byte short", &old, &patch, fresh.size() - 1},
        {"listed size one byte more", &old, &patch, fresh.size() + 1},
        {"patch cut in half", &old, &cut, fresh.size()},
        {"a byte after the frame", &old, &trailing, fresh.size()},
        {"empty patch", &old, nullptr, fresh.size()},
    };
    std::vector<uint8_t> out, none;
    for (const Case& c : cases) EXPECT_NE(ApplyTo(*c.old, c.patch ? *c.patch : none, c.size, out), "") << c.what;
    // A damaged or misapplied patch may still decode: only the digest check of the caller can tell.
    for (auto* p : {&flipped}) {
        std::string error = ApplyTo(old, *p, fresh.size(), out);
        EXPECT_TRUE(!error.empty() || out != fresh);
    }
    EXPECT_TRUE(ApplyTo(otherOld, patch, fresh.size(), out) != "" || out != fresh) << "another old file";
}

TEST(PatchTest, AFrameAskingForAWindowBeyondTheFilesIsRefused) {
    // A plain frame of 4 MiB made with a 4 MiB window, offered as a patch of 4 MiB against a 1 KiB
    // file: the window the decoder may use is what 1 KiB + 4 MiB need, so it decodes; the same
    // frame listed as 64 KiB needs no more than a 128 KiB window and is refused before it decodes.
    std::vector<uint8_t> big(4 << 20, 7);
    auto frame = Patch::CompressPlain(big, 1);
    std::vector<uint8_t> old(1024, 1), out;
    EXPECT_EQ(ApplyTo(old, frame, big.size(), out), "");
    EXPECT_NE(ApplyTo(old, frame, 64 * 1024, out), "");
}

class PackPreviousTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        src = dir / "src";
        WriteFile(src / "version.txt", Bytes("1.0.0.1"));
        WriteFile(src / "lua/luaMain.lua", Bytes(Script("one")));
        WriteFile(src / "bundles/art/big.bin", Noise(300 * 1024, 4));
        WriteFile(src / "bundles/art/small.txt", Bytes("x"));
        WriteFile(src / "bundles/fresh/noise.bin", Noise(64 * 1024, 5));
        WriteFile(src / "bundles/same/readme.txt", Bytes("unchanged"));
    }
    PackResult Pack(const fs::path& out, std::vector<std::string> previous = {}, std::optional<ServerTreeOptions> server = {}) {
        PackOptions options;
        options.source = src.string();
        options.output = out.string();
        options.previous = std::move(previous);
        options.serverTree = std::move(server);
        return PackResourceSet(options);
    }
    fs::path dir, src;
};

TEST_F(PackPreviousTest, ChangedFilesGetAPatchWhenItIsWorthIt) {
    ASSERT_TRUE(Pack(dir / "v1").ok);
    // v2: one byte of the big asset, one script line, and a bundle whose content is all new.
    auto big = ReadFile(src / "bundles/art/big.bin");
    big[1000] ^= 1;
    WriteFile(src / "bundles/art/big.bin", big);
    WriteFile(src / "lua/luaMain.lua", Bytes(Script("two")));
    WriteFile(src / "bundles/fresh/noise.bin", Noise(64 * 1024, 6));
    WriteFile(src / "version.txt", Bytes("1.0.0.2"));
    ServerTreeOptions server{(dir / "tree").string(), "http://127.0.0.1:9", "", {}};
    auto result = Pack(dir / "v2", {(dir / "v1").string()}, server);
    ASSERT_TRUE(result.ok) << result.error;

    const auto v1 = Text(dir / "v1/files.txt"), v2 = Text(dir / "v2/files.txt");
    EXPECT_EQ(v2.find("patches"), std::string::npos) << "files.txt does not list the patches";
    auto digest = [](const std::string& list, const std::string& name) {
        size_t at = list.find(name + "|");
        return list.substr(at + name.size() + 1, 32);
    };
    const std::string lines = Text(dir / "v2/patches.txt");
    // "art" and "lua/luaMain.lua" changed a little; "fresh" changed wholly (no patch pays);
    // "same" and the manifest did not change; version.txt is never fetched.
    std::vector<std::string> names;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> f;
        for (size_t p = 0, q; (q = line.find('|', p)), true; p = q + 1) {
            f.push_back(line.substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos) break;
        }
        ASSERT_EQ(f.size(), 5u) << line;
        names.push_back(f[0]);
        EXPECT_EQ(f[1], digest(v1, f[0]));
        EXPECT_EQ(f[2], digest(v2, f[0]));
        const fs::path patch = dir / "v2/patches" / (f[1] + "-" + f[2]);
        auto bytes = ReadFile(patch);
        EXPECT_EQ(std::to_string(bytes.size()), f[3]);
        EXPECT_EQ(Md5Hex(bytes), f[4]);
        EXPECT_EQ(ReadFile(dir / "tree/quon/quon_yomira_gn2/res/1.0.0.2/patches" / (f[1] + "-" + f[2])), bytes);
        // The patch rebuilds the new file from the old one.
        auto old = ReadFile(dir / "v1" / f[0]), fresh = ReadFile(dir / "v2" / f[0]);
        std::vector<uint8_t> out;
        EXPECT_EQ(ApplyTo(old, bytes, fresh.size(), out), "");
        EXPECT_TRUE(out == fresh) << f[0];
        EXPECT_LT(static_cast<double>(bytes.size()), 0.6 * static_cast<double>(fresh.size()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"art", "lua/luaMain.lua"}));
    EXPECT_EQ(result.patches, 2);
    EXPECT_EQ(Text(dir / "tree/quon/quon_yomira_gn2/res/1.0.0.2/patches.txt"), lines);

    // Two earlier sets: a patch from each old version; a set packed without them has none left.
    auto again = Pack(dir / "v3", {(dir / "v1").string(), (dir / "v2").string()});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(Text(dir / "v3/patches.txt"), lines) << "v2 equals v3: only v1's files differ";
    ASSERT_TRUE(Pack(dir / "v3").ok);
    EXPECT_FALSE(fs::exists(dir / "v3/patches.txt"));
    EXPECT_FALSE(fs::exists(dir / "v3/patches"));
}

TEST_F(PackPreviousTest, RefusesEarlierSetsItCannotUseBeforeWritingAnything) {
    ASSERT_TRUE(Pack(dir / "v1").ok);
    fs::create_directories(dir / "empty");
    auto missing = Pack(dir / "v2", {(dir / "empty").string()});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("no files.txt"), std::string::npos) << missing.error;
    EXPECT_FALSE(fs::exists(dir / "v2"));
    auto itself = Pack(dir / "v1", {(dir / "v1").string()});
    EXPECT_FALSE(itself.ok);
    EXPECT_NE(itself.error.find("OUT itself"), std::string::npos) << itself.error;
    WriteFile(src / "bundles/patches/a.txt", Bytes("a"));
    auto reserved = Pack(dir / "v4");
    EXPECT_FALSE(reserved.ok);
    EXPECT_NE(reserved.error.find("reserved"), std::string::npos) << reserved.error;
}
