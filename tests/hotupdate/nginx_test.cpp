// The client against a real third-party server: nginx from Debian serves a tree written by
// `quon pack --server-tree`, started here on a free loopback port with its own prefix and config.
#include <gtest/gtest.h>

#include <random>

#include "../platform/net/LoopbackNginx.h"
#include "UpdateFixture.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollout.h"
#include "hotupdate/CUpdateSignature.h"
#include "platform/codec/Codec.h"

using namespace QuonTest;

namespace {

class NginxTest : public UpdateFixture {
protected:
    void SetUp() override {
        if (!LoopbackNginx::Installed())
            GTEST_SKIP() << "nginx is not installed (" << LoopbackNginx::kProgram << "): the test against it is skipped";
        UpdateFixture::SetUp();
        base = nginx.Base();
        // Two builds of a source tree, the newer one packed as a server tree.
        fs::path src = dir / "src";
        WriteText(src / "lua/luaMain.lua", "luaMain = {}\n");
        WriteText(src / "lua/game/level.lua", "return 1\n");
        WriteText(src / "bundles/ui_main/page.json", "{\"title\": \"v1\"}");
        WriteText(src / "bundles/shared/strings.json", "{}");
        WriteText(src / "bundles/ui_main/deps.txt", "shared\n");
        Pack(src, content, "1.0.0.1", false);
        WriteText(src / "lua/game/level.lua", "return 2\n");
        WriteText(src / "bundles/ui_main/page.json", "{\"title\": \"v2\"}");
        Pack(src, dir / "newset", "1.0.0.2", true);

        ASSERT_TRUE(nginx.Start(dir / "tree", dir / "nginx")) << nginx.ErrorLog();
    }
    void TearDown() override {
        nginx.Stop();
        if (!dir.empty()) UpdateFixture::TearDown();
    }
    void Configure() override {
        UpdateFixture::Configure();
        if (!base.empty()) Framework::CAppConst::SetUpdateServer(base);
    }
    void Pack(const fs::path& src, const fs::path& out, const std::string& version, bool tree, int rollout = 0,
              const Platform::Codec::Bytes& signKey = {}, std::vector<std::string> previous = {}) {
        Platform::PackOptions pack;
        pack.source = src.string();
        pack.output = out.string();
        pack.version = version;
        if (!signKey.empty())
            pack.signList = [signKey](const std::string& list) {
                return Platform::Codec::HexEncode(Platform::Codec::Ed25519Sign(signKey, Platform::Codec::AsBytes(list))) + "\n";
            };
        pack.previous = std::move(previous);
        if (tree) pack.serverTree = Platform::ServerTreeOptions{(dir / "tree").string(), base, "", {}, rollout};
        auto result = Platform::PackResourceSet(pack);
        ASSERT_TRUE(result.ok) << result.error;
        // Pack output passes the name check the update flow applies.
        std::string error;
        auto lines = CResourceListLines(out / "files.txt");
        EXPECT_TRUE(Framework::CResourceList::ParseServerList(lines, error)) << error;
    }
    static std::vector<std::string> CResourceListLines(const fs::path& p) {
        return Framework::CResourceList::SplitLines(ReadText(p));
    }

    LoopbackNginx nginx;
    std::string base;
};

TEST_F(NginxTest, ExtractsThenUpdatesFromNginx) {
    Configure();
    Start();
    ASSERT_TRUE(GameStarted()) << (PopupShown() ? screen->PopupMessage() : "");
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.2");
    // The changed script is listed by its path, the changed page by its bundle name ui_main. The
    // unchanged luaMain.lua and shared are absent.
    EXPECT_EQ(screen->needUpdateList, (std::vector<std::string>{"lua/game/level.lua", "ui_main"}));
    auto list = ReadText(dir / "newset/files.txt");
    // The installed list is the packed one with a newline added.
    EXPECT_EQ(ReadText(Root() / "files.txt"), list + "\n");
    for (auto& line : Framework::CResourceList::SplitLines(list)) {
        auto bar = line.find('|');
        // Lines without a bar carry no digest, and version.txt was checked above.
        if (bar == std::string::npos || line.starts_with("version.txt|")) continue;
        std::string name = line.substr(0, bar), md5 = line.substr(bar + 1, 32);
        // Hashes what is on disk, so extracted files and downloaded ones are both held to the new
        // list.
        std::string bytes = ReadText(Root() / name);
        EXPECT_EQ(Md5(bytes), md5) << name;
    }
    EXPECT_FALSE(fs::exists(Root() / ".update"));
}

// A staged rollout is two static files more: the set beside the current one and rollout.txt.
// Clients below the percentage take it; the others, and a client that knows nothing of
// rollouts, see the control file's version. Raising the percentage widens the same group.
TEST_F(NginxTest, AStagedRolloutReachesTheClientsBelowItsPercentage) {
    fs::path src = dir / "src";
    WriteText(src / "lua/game/level.lua", "return 3\n");
    Pack(src, dir / "rollout", "1.0.0.3", true, 10);
    const fs::path tree = dir / "tree/quon/quon_yomira_gn2";
    EXPECT_EQ(ReadText(tree / "update_control.txt").substr(0, 8), "1.0.0.2\n") << "the control file is unchanged";
    EXPECT_EQ(ReadText(tree / "rollout.txt"), "1.0.0.3\n" + base + "/quon/quon_yomira_gn2/res/1.0.0.3\n10\n");
    struct Client {
        const char* number;
        const char* version;
    } clients[] = {{"9", "1.0.0.3"}, {"10", "1.0.0.2"}, {"73", "1.0.0.2"}};
    for (const Client& client : clients) {
        Platform::Engine::Reset();
        fs::remove_all(storageBase);
        Configure();
        Platform::Preferences::Current().SetString(Framework::CUpdateRollout::kNumberKey, client.number);
        Start();
        ASSERT_TRUE(GameStarted()) << client.number;
        EXPECT_EQ(ReadText(Root() / "version.txt"), client.version) << "client number " << client.number;
        EXPECT_EQ(log.Count(Platform::LogLevel::Info,
                            std::string("rollout of resource version 1.0.0.3 to 10% (this client's number ") +
                                client.number + (client.version == std::string("1.0.0.3") ? "): taken" : "): not taken")),
                  1u);
    }
    // 50%: the client at 10 joins; the one that took it at 10% keeps it.
    Pack(src, dir / "rollout", "1.0.0.3", true, 50);
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.2") << "number 73 is not below 50";
    Platform::Preferences::Current().SetString(Framework::CUpdateRollout::kNumberKey, "10");
    Restart();
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.3");
    // Released to everyone: the control file announces it and rollout.txt goes.
    Pack(src, dir / "rollout", "1.0.0.3", true);
    EXPECT_FALSE(fs::exists(tree / "rollout.txt"));
    EXPECT_EQ(ReadText(tree / "update_control.txt").substr(0, 8), "1.0.0.3\n");
}

// With signed lists the rollout's list is checked like any other: signed with another key, it
// is refused (the client starts on its current set and asks again next start).
TEST_F(NginxTest, ARolloutsListIsSignedLikeAnyOther) {
    namespace Codec = Platform::Codec;
    const Codec::Bytes key = Codec::Ed25519NewPrivateKey(), otherKey = Codec::Ed25519NewPrivateKey();
    struct Unkeyed {
        ~Unkeyed() { Framework::CUpdateSignature::PublicKeyHex().clear(); }
    } unkeyed;
    Framework::CUpdateSignature::PublicKeyHex() = Codec::HexEncode(Codec::Ed25519PublicKey(key));
    fs::path src = dir / "src";
    Pack(src, dir / "newset", "1.0.0.2", true, 0, key);
    WriteText(src / "lua/game/level.lua", "return 3\n");
    Pack(src, dir / "rollout", "1.0.0.3", true, 100, otherKey);
    Platform::Preferences::Current().SetString(Framework::CUpdateRollout::kNumberKey, "5");
    Start();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.1") << "the rollout's list is not trusted";
    Pack(src, dir / "rollout", "1.0.0.3", true, 100, key);
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.3");
}

// nginx serves the patches of a tree packed with --previous, and answers the range request of a
// transfer cut short before.
TEST_F(NginxTest, PatchesAndAResumedTransferFromNginx) {
    std::mt19937 random(3);
    std::string art(512 * 1024, '\0'), extra(1 << 20, '\0');
    for (auto& b : art) b = static_cast<char>(random());
    for (auto& b : extra) b = static_cast<char>(random());
    const fs::path src = dir / "src";
    WriteText(src / "bundles/art/data.bin", art);
    Pack(src, content, "1.0.0.1", false);
    art.replace(1000, 5, "edit!");
    WriteText(src / "bundles/art/data.bin", art);
    Pack(src, dir / "newset", "1.0.0.2", true, 0, {}, {content.string()});
    ASSERT_NE(ReadText(dir / "newset/patches.txt").find("art|"), std::string::npos);
    Configure();
    Start();
    ASSERT_TRUE(GameStarted()) << (PopupShown() ? screen->PopupMessage() : "");
    EXPECT_EQ(screen->patchedFiles, 1);
    const std::string line = ReadText(dir / "newset/patches.txt");
    const std::string patchSize = line.substr(4 + 66, line.find('|', 4 + 66) - 4 - 66);  // after name and two digests
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "patched art: " + patchSize + " bytes instead of " +
                                                           std::to_string(fs::file_size(dir / "newset/art"))))
        << line;
    EXPECT_EQ(ReadText(Root() / "art"), ReadText(dir / "newset/art"));

    // 1.0.0.3 adds a file of 1 MiB, of which an earlier attempt kept the first 300 KiB.
    WriteText(src / "bundles/extra/data.bin", extra);
    Pack(src, dir / "set3", "1.0.0.3", true);
    const std::string whole = ReadText(dir / "set3/extra");
    WriteText(Root() / ".update/stage/extra", whole.substr(0, 300 * 1024));
    WriteText(Root() / ".update/transfers.txt", "extra|" + Md5(whole) + "|" + std::to_string(whole.size()) + "\n");
    Restart();
    ASSERT_TRUE(GameStarted()) << (PopupShown() ? screen->PopupMessage() : "");
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.3");
    EXPECT_EQ(ReadText(Root() / "extra"), whole);
    int64_t extraFetched = -1;
    for (size_t i = 0; i < screen->needUpdateList.size(); ++i)
        if (screen->needUpdateList[i] == "extra") extraFetched = screen->fetchBytes[i];
    EXPECT_EQ(extraFetched, int64_t(whole.size() - 300 * 1024)) << "only the rest was asked for";
}

}  // namespace
