// The update against hostile servers and damaged storage: nothing bricks the client, nothing
// grows without bound, nothing is written outside the storage folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "UpdateFixture.h"
#include "core/CDamagedFiles.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CUpdateSignature.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/codec/Codec.h"
#include "resources/CResourceMgr.h"

using namespace QuonTest;
using Framework::CHotUpdate;

namespace {

const std::string kDownloadError = "Downloading file error, please check the network and try again";
const std::string kControlPath = "/quon/quon_yomira_gn2/update_control.txt";

Files BaseSet() {
    return {{"lua/luaMain.lua", "print('v1')"}, {"ui_main", "bundle main v1"}, {"quon", "manifest v1"}};
}

Files With(Files set, const Files& more, const std::vector<std::string>& without = {}) {
    for (auto& name : without) set.erase(name);
    for (auto& [name, text] : more) set[name] = text;
    return set;
}

std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool ContainsText(Platform::LogCapture& log, Platform::LogLevel level, const std::string& part) {
    for (auto& m : log.Messages(level))
        if (m.find(part) != std::string::npos) return true;
    return false;
}

class HostileTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        WriteSet(content, BaseSet(), "1.0.0.1");
        server.Publish(BaseSet(), "1.0.0.1");
    }
    void TearDown() override {
        Framework::CUpdateSignature::PublicKeyHex().clear();
        UpdateFixture::TearDown();
    }
};

TEST_F(HostileTest, FilesBecomeFoldersAndFoldersBecomeFiles) {
    struct Case {
        const char* what;
        Files before, after;
    } cases[] = {
        {"a script file becomes a folder", With(BaseSet(), {{"lua/util.lua", "return 1"}}),
         With(BaseSet(), {{"lua/util.lua/init.lua", "return 2"}})},
        {"a bundle becomes a folder", BaseSet(), With(BaseSet(), {{"quon/child", "child"}}, {"quon"})},
        {"a folder becomes a file", With(BaseSet(), {{"ui/page/a", "a"}, {"ui/page/b", "b"}}),
         With(BaseSet(), {{"ui/page", "page"}})},
    };
    for (auto& c : cases) {
        fs::remove_all(storageBase);
        fs::remove_all(content);
        WriteSet(content, c.before, "1.0.0.1");
        server.Publish(c.before, "1.0.0.1");
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        server.Publish(c.after, "1.0.0.2");
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        EXPECT_TRUE(StorageMatches(c.after, "1.0.0.2")) << c.what;
        Restart();  // and it stays so
        EXPECT_TRUE(GameStarted()) << c.what;
        EXPECT_FALSE(log.Contains(Platform::LogLevel::Error, "cannot complete the interrupted update commit")) << c.what;
    }
}

TEST_F(HostileTest, ARecoveryThatCannotCompleteNeverBlocksTheStart) {
    Start();
    server.Publish(With(BaseSet(), {{"ui_main", "bundle main v2"}}), "1.0.0.2");
    for (const char* journal : {"not a journal", "quon update journal 1\n../outside\n"}) {
        WriteText(Root() / ".update/journal", journal);
        WriteText(Root() / "ui_main", "half-written");
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << journal;
        EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "cannot complete the interrupted update commit")) << journal;
        EXPECT_TRUE(StorageMatches(With(BaseSet(), {{"ui_main", "bundle main v2"}}), "1.0.0.2"))
            << journal << ": extracted again, then updated";
    }
}

TEST_F(HostileTest, OversizedControlFilesAndListsAreFailedRequests) {
    SetScreenSettings(R"("maxControlBytes": 4096, "maxListBytes": 8192)");
    Start();
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    server.Publish(next, "1.0.0.2");
    const std::string control = server.DefaultControl();
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        bool gzip;
        std::string logged;
    } cases[] = {
        {"long control file", kControlPath, control + std::string(5000, 'x'), false, "request update_control.txt : "},
        {"control file bomb", kControlPath, control + std::string(1 << 22, '\n'), true, "request update_control.txt : "},
        {"long list", "/res/files.txt", ListOf(next) + std::string(9000, '\n'), false, server.ResUrl() + "/files.txt : "},
        {"list bomb", "/res/files.txt", ListOf(next) + std::string(1 << 22, '\n'), true, server.ResUrl() + "/files.txt : "},
    };
    for (auto& c : cases) {
        server.fault = [&](const std::string& path, httplib::Response& res) {
            if (path != c.path) return false;
            if (c.gzip) res.set_header("Content-Encoding", "gzip");
            res.set_content(c.gzip ? Gzip(c.body) : c.body, "text/plain");
            return true;
        };
        server.ClearLog();
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, c.logged + "body larger than")) << c.what;
        for (auto& f : server.Fetched()) EXPECT_EQ(f, "files.txt") << c.what << ": nothing of the update is fetched";
        EXPECT_TRUE(StorageMatches(BaseSet(), "1.0.0.1")) << c.what;
    }
}

TEST_F(HostileTest, AFileIsNeverLongerOrShorterThanListed) {
    Start();
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    server.Publish(next, "1.0.0.2");
    struct Case {
        const char* what;
        std::function<void(httplib::Response&)> answer;
        std::string logged;
    } cases[] = {
        {"endless body", [](httplib::Response& res) {
             res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                 std::string chunk(64 * 1024, 'z');
                 return sink.write(chunk.data(), chunk.size());
             });
         }, "body longer than"},
        {"short body", [](httplib::Response& res) { res.set_content("bundle", "application/octet-stream"); },
         "bytes instead of"},
    };
    for (auto& c : cases) {
        server.fault = [&](const std::string& path, httplib::Response& res) {
            if (path != "/res/ui_main") return false;
            c.answer(res);
            return true;
        };
        log.Clear();
        CHotUpdate* hot = Restart();
        ASSERT_TRUE(PopupShown()) << c.what;
        EXPECT_EQ(hot->PopupMessage(), kDownloadError) << c.what;
        EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, c.logged)) << c.what;
        std::error_code ec;
        const auto kept = fs::file_size(Root() / ".update/stage/ui_main", ec);
        EXPECT_TRUE(ec || kept < next["ui_main"].size()) << c.what << ": at most a part, to be resumed";
    }
    server.fault = nullptr;
    Press();
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(HostileTest, TricklingServersMissTheirDeadlines) {
    SetScreenSettings(R"("listTimeout": 1, "minFileTimeout": 1, "minFileRate": 1000000)");
    Start();
    Files next = With(BaseSet(), {{"ui_main", std::string(4096, 'm')}});
    server.Publish(next, "1.0.0.2");
    // Four bytes a second: above the stall limit (one byte a second), far below any real server.
    auto trickle = [](httplib::Response& res, size_t length) {
        res.set_content_provider(length, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return sink.is_writable() && sink.write("x", 1);
        });
    };
    server.fault = [&](const std::string& path, httplib::Response& res) {
        if (path != kControlPath) return false;
        trickle(res, 1000);
        return true;
    };
    log.Clear();
    Restart();
    ASSERT_TRUE(GameStarted()) << "a trickling control file counts as failed";
    EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "request update_control.txt : "));

    server.fault = [&](const std::string& path, httplib::Response& res) {
        if (path != "/res/ui_main") return false;
        trickle(res, 4096);
        return true;
    };
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(PopupShown()) << "a trickling file is a failed download";
    EXPECT_EQ(hot->PopupMessage(), kDownloadError);
    server.fault = nullptr;
    Press();
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(HostileTest, LinksInTheStorageFolderAreNeverFollowed) {
    const fs::path outside = dir / "outside";
    auto plantOutside = [&] {
        fs::remove_all(outside);
        WriteText(outside / "keep.txt", "mine");
        WriteText(outside / "luaMain.lua", "outside script");
    };
    auto outsideIntact = [&] {
        return ReadText(outside / "keep.txt") == "mine" && ReadText(outside / "luaMain.lua") == "outside script";
    };
    // The storage folder itself is a link: the first start replaces the link, not its target.
    plantOutside();
    fs::create_directories(storageBase);
    fs::create_directory_symlink(outside, Root());
    Start();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(outsideIntact());
    EXPECT_FALSE(fs::is_symlink(Root()));
    EXPECT_TRUE(StorageMatches(BaseSet(), "1.0.0.1"));

    // The update area is a link: discarding it removes the link only.
    fs::create_directory_symlink(outside, Root() / ".update");
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(outsideIntact());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() / ".update")));

    // The script folder is a link: the update never writes through it.
    fs::remove_all(Root() / "lua");
    fs::create_directory_symlink(outside, Root() / "lua");
    Files next = With(BaseSet(), {{"lua/luaMain.lua", "print('v2')"}});
    server.Publish(next, "1.0.0.2");
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(outsideIntact());
    EXPECT_FALSE(fs::is_symlink(Root() / "lua"));
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(HostileTest, ADamagedStoredBundleIsFetchedAgain) {
    Start();
    // A stored bundle fails to load as damaged: the resource manager has it remembered.
    WriteText(Root() / "ui_main", "bundle ma");
    Framework::CResourceMgr::Instance().Init();
    EXPECT_FALSE(Platform::BundleSystem::Current().LoadFromFile((Root() / "ui_main").string()));
    EXPECT_FALSE(Platform::BundleSystem::Current().LoadFromFile((Root() / "missing").string()));
    EXPECT_EQ(Framework::CDamagedFiles::Load(), (std::set<std::string>{"ui_main"}));
    // Same version on the server: only the damaged file is fetched, and the mark is cleared.
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(server.Fetched(), (std::vector<std::string>{"files.txt", "ui_main"}));
    EXPECT_TRUE(StorageMatches(BaseSet(), "1.0.0.1"));
    EXPECT_TRUE(Framework::CDamagedFiles::Load().empty());
    server.ClearLog();
    Restart();
    EXPECT_TRUE(server.Fetched().empty()) << "nothing is left to repair";
    // A file outside the storage folder is not ours to remember.
    Framework::CDamagedFiles::MarkPath((dir / "elsewhere").string());
    EXPECT_TRUE(Framework::CDamagedFiles::Load().empty());
}

TEST_F(HostileTest, SignedListsAreRequiredOnceTheAppHasAKey) {
    namespace Codec = Platform::Codec;
    Start();
    const Codec::Bytes key = Codec::Ed25519NewPrivateKey(), otherKey = Codec::Ed25519NewPrivateKey();
    Framework::CUpdateSignature::PublicKeyHex() = Codec::HexEncode(Codec::Ed25519PublicKey(key));
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    const std::string list = ListOf(next);
    auto sign = [](const Codec::Bytes& k, const std::string& text) {
        return Codec::HexEncode(Codec::Ed25519Sign(k, Codec::AsBytes(text))) + "\n";
    };
    struct Case {
        const char* what;
        std::string list;
        std::optional<std::string> signature;
        bool trusted;
    } cases[] = {
        {"list changed by one byte", list.substr(0, list.size() - 2) + "5\n", sign(key, list), false},
        {"no signature", list, std::nullopt, false},
        {"signed with another key", list, sign(otherKey, list), false},
        {"not a signature", list, "hello\n", false},
        {"good signature", list, sign(key, list), true},
    };
    for (auto& c : cases) {
        server.Publish(next, "1.0.0.2");
        server.list = c.list;
        if (c.signature) server.files["files.txt.sig"] = *c.signature;
        server.ClearLog();
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        auto fetched = server.Fetched();
        EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "ui_main"), c.trusted ? 1 : 0) << c.what;
        EXPECT_TRUE(StorageMatches(c.trusted ? next : BaseSet(), c.trusted ? "1.0.0.2" : "1.0.0.1")) << c.what;
    }
}

TEST_F(HostileTest, WithoutAKeyListsNeedNoSignature) {
    Start();
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    server.Publish(next, "1.0.0.2");
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    for (auto& f : server.Fetched()) EXPECT_NE(f, "files.txt.sig");
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

}  // namespace
