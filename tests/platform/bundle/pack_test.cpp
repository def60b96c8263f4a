/*
 * Packs a small source tree with PackResourceSet and checks the output set, its digest list, the
 * dependency manifest and the optional server tree. SetUp writes the sources, a test changes them
 * where it needs to, and Pack returns a result with ok, error and files that the test inspects.
 * Output is read back as raw bytes or through BundleSystem, so the packer is also checked against
 * the loader. Later calls in a test may build on the folders of earlier ones, as the rollout steps
 * do.
 */
#include <gtest/gtest.h>

#include "BundleTestFiles.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/loop/Engine.h"

using namespace Platform;
using namespace BundleTest;
namespace fs = std::filesystem;

namespace {

// Adds and strips nothing, so a missing or extra line break shows in a comparison.
std::string Text(const fs::path& p) {
    auto bytes = ReadFile(p);
    return std::string(bytes.begin(), bytes.end());
}

class PackTest : public ::testing::Test {
protected:
    // The tree holds forms the packer has to normalise: a version with a line break, a folder with
    // a capital letter, and deps.txt files with a blank line and with a carriage return. The
    // dependencies make a chain, page to shared to core. The refusal test also calls this by hand
    // to start afresh.
    void SetUp() override {
        dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        src = dir / "src";
        WriteFile(src / "version.txt", Bytes("2.1.0.7\n"));
        WriteFile(src / "lua/luaMain.lua", Bytes("luaMain = {}\n"));
        WriteFile(src / "lua/ui/page.lua", Bytes("return {}\n"));
        WriteFile(src / "bundles/Core/readme.txt", Bytes("core"));
        WriteFile(src / "bundles/shared/deps.txt", Bytes("core\n\n"));
        WriteFile(src / "bundles/shared/star.png", Png(2, 2, 0xffffffff));
        WriteFile(src / "bundles/page/deps.txt", Bytes("shared\r\n"));
        WriteFile(src / "bundles/page/main.template", Bytes(R"({"objects": [{"name": "P"}]})"));
    }
    // Without server options just the resource set is asked for. A refusal comes back in the
    // result, so the caller has to check ok.
    PackResult Pack(const fs::path& out, std::optional<ServerTreeOptions> server = {}) {
        PackOptions options;
        options.source = src.string();
        options.output = out.string();
        options.serverTree = std::move(server);
        return PackResourceSet(options);
    }
    fs::path dir, src;
};

}  // namespace

TEST_F(PackTest, ResourceSetHasBundlesManifestScriptsListAndVersion) {
    auto result = Pack(dir / "out");
    ASSERT_TRUE(result.ok) << result.error;
    const fs::path out = dir / "out";
    // The list is sorted, shows Core in lower case and leaves out files.txt, which could not hold
    // its own digest.
    EXPECT_EQ(result.files, (std::vector<std::string>{"core", "lua/luaMain.lua", "lua/ui/page.lua", "manifest", "page",
                                                      "shared", "version.txt"}));
    EXPECT_EQ(Text(out / "version.txt"), "2.1.0.7") << "no line break";
    // files.txt: name|md5|size, lower-case digests, every file but itself.
    std::string expected;
    // Rebuilds the list from the files on disk in the order reported, so one comparison covers
    // names, digests, sizes and order.
    for (const auto& file : result.files) {
        auto bytes = ReadFile(out / file);
        expected += file + "|" + Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
    }
    EXPECT_EQ(Text(out / "files.txt"), expected);
    // Checks Md5Hex against a fixed digest, because the comparison above takes its digests from
    // that same function.
    EXPECT_EQ(Md5Hex(Bytes("")), "d41d8cd98f00b204e9800998ecf8427e");

    BundlePtr manifestBundle = BundleSystem::Current().LoadFromFile((out / "manifest").string());
    ASSERT_TRUE(manifestBundle);
    std::string error;
    auto manifest = BundleManifest::FromBundle(*manifestBundle, error);
    ASSERT_TRUE(manifest) << error;
    // page names just shared in its deps.txt; core is reached through shared and follows it in the
    // list.
    EXPECT_EQ(manifest->GetAllDependencies("page"), (std::vector<std::string>{"shared", "core"}));
    EXPECT_EQ(manifest->GetAllDependencies("shared"), (std::vector<std::string>{"core"}));
    EXPECT_TRUE(manifest->GetAllDependencies("core").empty());
    BundlePtr page = BundleSystem::Current().LoadFromFile((out / "page").string());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Name(), "page");
    EXPECT_FALSE(page->Contains("deps")) << "deps.txt is the build's, not an asset";
}

TEST_F(PackTest, SameInputGivesTheSameBytes) {
    ASSERT_TRUE(Pack(dir / "one").ok);
    // The contents stay the same while the file's time moves back five hours. Zip entries have a
    // field for the time, so copying it there would make the two archives differ.
    fs::last_write_time(src / "bundles/page/main.template", fs::file_time_type::clock::now() - std::chrono::hours(5));
    ASSERT_TRUE(Pack(dir / "two").ok);
    for (const auto& file : {"core", "shared", "page", "manifest", "files.txt"})
        EXPECT_EQ(ReadFile(dir / "one" / file), ReadFile(dir / "two" / file)) << file;
}

TEST_F(PackTest, RefusesNamesAndGraphsItCannotRepresent) {
    // damage edits a fresh source folder, and reason is the whole error text expected, not a part
    // of it.
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> damage;
        const char* reason;
    };
    // These names need a file system that tells upper from lower case and accepts a pipe, a
    // backslash, a line break and bytes that are not UTF-8, as Linux ones do.
    const std::vector<Case> cases = {
        {"case clash", [](auto& s) { WriteFile(s / "bundles/core/x.txt", Bytes("x")); },
         "bundle names differ only in letter case: Core and core"},
        {"unknown dependency", [](auto& s) { WriteFile(s / "bundles/page/deps.txt", Bytes("nowhere\n")); },
         "bundle page depends on unknown bundle nowhere"},
        {"cycle", [](auto& s) { WriteFile(s / "bundles/Core/deps.txt", Bytes("page\n")); },
         "dependency cycle: core -> page -> shared -> core"},
        {"self", [](auto& s) { WriteFile(s / "bundles/page/deps.txt", Bytes("page\n")); }, "dependency cycle: page -> page"},
        {"pipe", [](auto& s) { WriteFile(s / "bundles/page/a|b.txt", Bytes("x")); },
         "file name \"a|b.txt\" holds \"|\", a backslash, a control character or a line break"},
        {"backslash", [](auto& s) { WriteFile(s / "lua/a\\b.lua", Bytes("x")); },
         "script file name \"a\\b.lua\" holds \"|\", a backslash, a control character or a line break"},
        {"line break", [](auto& s) { fs::create_directories(s / "bundles/bad\nname"); },
         "bundle name \"bad\\x0aname\" holds \"|\", a backslash, a control character or a line break"},
        {"not UTF-8", [](auto& s) { WriteFile(s / "bundles/page/caf\xe9.txt", Bytes("x")); },
         "file name \"caf\\xe9.txt\" is not UTF-8"},
        {"bad version", [](auto& s) { WriteFile(s / "version.txt", Bytes("1.0")); },
         "version \"1.0\" is not four dot-separated numbers"},
    };
    for (const auto& c : cases) {
        // Each case needs an undamaged tree. If the folder kept its files, bundles/core of the
        // first case would make the later ones fail with the case clash.
        SetUp();
        c.damage(src);
        auto result = Pack(dir / "out");
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_EQ(result.error, c.reason) << c.label;
        // A line break inside a name is written as \x0a, which keeps the message on one line.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.label;
        // Nothing is written, so an earlier set in OUT keeps matching its files.txt.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.label;
    }
    SetUp();
    // The review version becomes part of a file name, as in review1.0.3.txt, so one with a path in
    // it is refused before either folder is made.
    auto badReview = Pack(dir / "out", ServerTreeOptions{(dir / "tree").string(), "http://h", "", {"../x"}});
    EXPECT_EQ(badReview.error, "review version \"../x\" cannot name a file");
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
}

TEST_F(PackTest, ServerTreeHoldsControlFileReviewFilesAndTheVersionedSet) {
    // This base address ends in a slash and the one of the second pack does not; both must give a
    // single slash before the path.
    auto result = Pack(dir / "out", ServerTreeOptions{(dir / "tree").string(), "https://cdn.example.com/", "", {"1.0.3", "1.0.4"}});
    ASSERT_TRUE(result.ok) << result.error;
    const fs::path base = dir / "tree/quon/quon_yomira_gn2";
    const std::string res = "https://cdn.example.com/quon/quon_yomira_gn2/res/2.1.0.7";
    // Six lines: the version twice, the address of the set twice and the app's address twice. No
    // app address was given, so the last two are empty.
    EXPECT_EQ(Text(base / "update_control.txt"), "2.1.0.7\n2.1.0.7\n" + res + "\n" + res + "\n\n\n");
    EXPECT_EQ(Text(base / "review1.0.3.txt"), "1");
    EXPECT_EQ(Text(base / "review1.0.4.txt"), "1");
    for (const auto& file : {"files.txt", "version.txt", "manifest", "page", "lua/ui/page.lua"})
        EXPECT_EQ(ReadFile(base / "res/2.1.0.7" / file), ReadFile(dir / "out" / file)) << file;

    auto withApp = Pack(dir / "out", ServerTreeOptions{(dir / "tree2").string(), "http://h", "http://h/app.apk", {}});
    ASSERT_TRUE(withApp.ok);
    EXPECT_EQ(Text(dir / "tree2/quon/quon_yomira_gn2/update_control.txt"),
              "2.1.0.7\n2.1.0.7\nhttp://h/quon/quon_yomira_gn2/res/2.1.0.7\nhttp://h/quon/quon_yomira_gn2/res/2.1.0.7\n"
              "http://h/app.apk\nhttp://h/app.apk\n");
}

TEST_F(PackTest, ARolloutGoesBesideTheAnnouncedReleaseOfTheTree) {
    const std::string tree = (dir / "tree").string();
    // The fifth value asks for a rollout. This tree does not exist yet and so announces no version
    // the rollout could go beside.
    auto refused = Pack(dir / "out", ServerTreeOptions{tree, "http://h", "", {}, 10});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("--rollout needs a server tree that announces a current version"), std::string::npos)
        << refused.error;
    EXPECT_FALSE(fs::exists(dir / "tree/quon/quon_yomira_gn2/rollout.txt"));
    ASSERT_TRUE(Pack(dir / "out", ServerTreeOptions{tree, "http://h", "", {}}).ok);
    auto same = Pack(dir / "out", ServerTreeOptions{tree, "http://h", "", {}, 10});
    EXPECT_FALSE(same.ok);
    EXPECT_NE(same.error.find("version 2.1.0.7 is the one the tree announces already"), std::string::npos) << same.error;
    WriteFile(src / "version.txt", Bytes("2.1.0.8\n"));
    ASSERT_TRUE(Pack(dir / "out", ServerTreeOptions{tree, "http://h", "", {}, 25}).ok);
    // The version on offer, the address of its set and the number passed in the options, one to a
    // line.
    EXPECT_EQ(Text(dir / "tree/quon/quon_yomira_gn2/rollout.txt"), "2.1.0.8\nhttp://h/quon/quon_yomira_gn2/res/2.1.0.8\n25\n");
    // The version and its line break are 8 characters, so this compares the whole first line: the
    // rollout leaves the announced version alone.
    EXPECT_EQ(Text(dir / "tree/quon/quon_yomira_gn2/update_control.txt").substr(0, 8), "2.1.0.7\n");
    EXPECT_TRUE(fs::exists(dir / "tree/quon/quon_yomira_gn2/res/2.1.0.7/files.txt")) << "the current set stays";
    EXPECT_TRUE(fs::exists(dir / "tree/quon/quon_yomira_gn2/res/2.1.0.8/files.txt"));
}
