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
#include "platform/bundle/BundleBuilder.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/codec/Codec.h"
#include "resources/CResourceMgr.h"

using namespace QuonTest;
using Framework::CHotUpdate;

namespace {

// Compared for exact equality with the popup's message in the tests that make a download fail, so
// a change of wording or punctuation there must be repeated here.
const std::string kDownloadError = "Downloading file error, please check the network and try again";
// Matched in full against the path handed to the server's fault hook. If it differed from the path
// the client asks for, the hook would stay idle and the request would get its ordinary answer.
const std::string kControlPath = "/quon/quon_yomira_gn2/update_control.txt";

Files BaseSet() {
    return {{"lua/luaMain.lua", "print('v1')"}, {"ui_main", "bundle main v1"}, {"quon", "manifest v1"}};
}

// Takes the set by value, so the caller's copy stays as it was. Names are erased before the new
// ones go in, so a name in both lists ends up with the new text. With(BaseSet(), {{"quon/child",
// "child"}}, {"quon"}) yields lua/luaMain.lua, ui_main and quon/child.
Files With(Files set, const Files& more, const std::vector<std::string>& without = {}) {
    for (auto& name : without) set.erase(name);
    for (auto& [name, text] : more) set[name] = text;
    return set;
}

std::string Gzip(const std::string& text) {
    z_stream z{};
    // Window bits of 15 plus 16 ask zlib for a gzip header and trailer instead of its own wrapper,
    // which is what a body sent with "Content-Encoding: gzip" must have.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // The bound covers the worst case for this stream's settings, so the single deflate call with
    // Z_FINISH has room to finish. It needs the initialised stream, hence its place after
    // deflateInit2.
    std::string out(deflateBound(&z, text.size()), '\0');
    // next_in is not a const pointer in zlib's default interface, though deflate only reads from
    // it. The cast therefore does not lead to a write into the caller's string.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the worst-case bound to the bytes really produced. The count lives in
    // the stream, so it is read before deflateEnd.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Looks for a part of a message, so an expectation can leave out what varies, such as the byte
// counts or the system's error text.
bool ContainsText(Platform::LogCapture& log, Platform::LogLevel level, const std::string& part) {
    for (auto& m : log.Messages(level))
        if (m.find(part) != std::string::npos) return true;
    return false;
}

class HostileTest : public UpdateFixture {
protected:
    // Package and server begin with the same files at the same version, so an update comes into
    // play only once a test publishes something newer.
    void SetUp() override {
        UpdateFixture::SetUp();
        WriteSet(content, BaseSet(), "1.0.0.1");
        server.Publish(BaseSet(), "1.0.0.1");
    }
    void TearDown() override {
        // The key is shared state that outlives a test: SignedTest assigns through this same
        // reference. Clearing it here keeps a key from reaching the next test in the process,
        // which would then demand signed lists.
        Framework::CUpdateSignature::PublicKeyHex().clear();
        UpdateFixture::TearDown();
    }
};

TEST_F(HostileTest, FilesBecomeFoldersAndFoldersBecomeFiles) {
    struct Case {
        const char* what;
        // Before and after claim the same path in two roles, which a file system cannot hold at
        // once: lua/util.lua is first a file and then the folder of lua/util.lua/init.lua. The old
        // entry has to go before the new one can be put in place.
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
    // The first text has no recognisable header. The second has a header line but lists a path
    // that climbs out of the storage folder, so it must be turned down for its entry and not for
    // its form.
    for (const char* journal : {"not a journal", "quon update journal 1\n../outside\n"}) {
        WriteText(Root() / ".update/journal", journal);
        // Stands for a commit that broke off midway. The text belongs to neither version, so the
        // final StorageMatches can only hold if this file was replaced.
        WriteText(Root() / "ui_main", "half-written");
        // Without this, the error logged for the first journal would satisfy the expectation for
        // the second.
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << journal;
        EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "cannot complete the interrupted update commit")) << journal;
        EXPECT_TRUE(StorageMatches(With(BaseSet(), {{"ui_main", "bundle main v2"}}), "1.0.0.2"))
            << journal << ": extracted again, then updated";
    }
}

TEST_F(HostileTest, ATornSetThatCannotBeExtractedAgainStopsOnThePopupUntilItCan) {
    Start();
    server.Publish(With(BaseSet(), {{"ui_main", "bundle main v2"}}), "1.0.0.2");
    WriteText(Root() / ".update/journal", "not a journal");
    WriteText(Root() / "ui_main", "half-written");
    // The preference store cannot be written (as on full storage): the extraction marker stays.
    const fs::path blocker = storageBase / "preferences.json.tmp";
    // Writing a file below this path turns preferences.json.tmp into a folder with something in
    // it. No file can be opened under that name, and a plain removal of the folder fails as well.
    WriteText(blocker / "in-the-way", "");
    log.Clear();
    CHotUpdate* hot = Restart();
    ASSERT_FALSE(GameStarted());
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(hot->PopupMessage(), "Failed to prepare the game resources, please try again");
    EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "the game does not start"));
    EXPECT_TRUE(fs::exists(Root() / ".update/journal")) << "kept for the next try";
    // The blocker is still in place for this press, so the retry has to fail in the same way and
    // bring the popup back instead of starting the game on the torn set.
    Press();
    EXPECT_TRUE(PopupShown()) << "still nothing can be written";
    // Once it can: the button extracts the packaged set again, and the update follows.
    fs::remove_all(blocker);
    Press();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(With(BaseSet(), {{"ui_main", "bundle main v2"}}), "1.0.0.2"));
}

TEST_F(HostileTest, OversizedControlFilesAndListsAreFailedRequests) {
    SetScreenSettings(R"("maxControlBytes": 4096, "maxListBytes": 8192)");
    Start();
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    server.Publish(next, "1.0.0.2");
    // Read after Publish, so it announces 1.0.0.2. The cases append padding to a valid text, which
    // leaves the length as the one reason to refuse it.
    const std::string control = server.DefaultControl();
    // The plain bodies pass their limits narrowly: 5000 extra bytes against 4096, 9000 against
    // 8192. The bombs hold 1 << 22, or 4194304, newlines that gzip shrinks to a few kilobytes, so
    // the limit must count decoded bytes: the list bomb is below 8192 on the wire.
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
        // The hook returns true once it has filled in the response and false to leave the request
        // to the server's normal handling. Everything but the path under test is thus answered
        // properly.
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
        // The loop also passes when nothing was fetched, as when the control file itself is
        // refused. With an oversized list, files.txt may appear, but no file of the set.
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
             // A chunked response declares no length, so the client cannot refuse it up front and
             // has to count what arrives. The provider does not signal an end; it stops when the
             // write fails because the client has hung up.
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
        // The overload with an error code reports a missing file through ec instead of throwing.
        // No staged file is as good an outcome as a part shorter than 14 bytes, and the check
        // below accepts both.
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
    // The size equals the 4096 bytes the trickling answer declares further down, so the declared
    // length gives no reason to fail and only the deadline is left.
    Files next = With(BaseSet(), {{"ui_main", std::string(4096, 'm')}});
    server.Publish(next, "1.0.0.2");
    // Four bytes a second: above the stall limit (one byte a second), far below any real server.
    auto trickle = [](httplib::Response& res, size_t length) {
        res.set_content_provider(length, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // At this pace 1000 bytes would take 250 seconds and 4096 over 17 minutes. Testing
            // is_writable first ends the provider soon after the client gives up, instead of
            // keeping the server busy for that time.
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
    // The two files catch different damage. keep.txt would vanish if the target were emptied, and
    // luaMain.lua bears the name of a script in the set, so a write through the linked folder
    // would overwrite it.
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
    // symlink_status looks at the link itself. A plain exists would follow it and report a link
    // with a missing target as gone.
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
    // A file that is absent also fails to load but is not damaged. The expectation below holds
    // only ui_main, so this failure must leave no mark.
    EXPECT_FALSE(Platform::BundleSystem::Current().LoadFromFile((Root() / "missing").string()));
    EXPECT_EQ(Framework::CDamagedFiles::Load(), (std::set<std::string>{"ui_main"}));
    // Same version on the server: only the damaged file is fetched, and the mark is cleared.
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    // The versions agree, so the mark alone causes the repair. The list is needed to know what the
    // file should be, and the two intact files are left alone.
    EXPECT_EQ(server.Fetched(), (std::vector<std::string>{"files.txt", "ui_main"}));
    EXPECT_TRUE(StorageMatches(BaseSet(), "1.0.0.1"));
    EXPECT_TRUE(Framework::CDamagedFiles::Load().empty());
    server.ClearLog();
    Restart();
    // With equal versions and no marks, a start does not ask for files.txt either, so the log of
    // fetched files stays empty.
    EXPECT_TRUE(server.Fetched().empty()) << "nothing is left to repair";
    // A file outside the storage folder is not ours to remember.
    Framework::CDamagedFiles::MarkPath((dir / "elsewhere").string());
    EXPECT_TRUE(Framework::CDamagedFiles::Load().empty());
}

// Two 128-byte blocks with the same MD5 (a published collision) and different SHA-256.
std::string Unhex(const std::string& hex) {
    // The iterator pair copies by range, so zero bytes in the decoded data are kept and do not end
    // the string.
    auto bytes = Platform::Codec::HexDecode(hex);
    return {bytes.begin(), bytes.end()};
}
const std::string kCollisionA = Unhex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a085125e8f7cdc99f"
    "d91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0e99f33420f577ee8ce54b67080a80d1e"
    "c69821bcb6a8839396f9652b6ff72a70");
const std::string kCollisionB = Unhex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a085125e8f7cdc99f"
    "d91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0e99f33420f577ee8ce54b67080280d1e"
    "c69821bcb6a8839396f965ab6ff72a70");

// Resource sets signed as `quon pack --sign-key` signs them, with an app that has the key.
class SignedTest : public HostileTest {
protected:
    void SetUp() override {
        HostileTest::SetUp();
        Start();  // the packaged set, 1.0.0.1, before the app knows its key
        // The app gets the public half of the fixture's own key, so sets from the two-argument
        // Pack are accepted and those from another signer are not. HostileTest's TearDown takes it
        // away again.
        Framework::CUpdateSignature::PublicKeyHex() = Platform::Codec::HexEncode(Platform::Codec::Ed25519PublicKey(key));
    }
    // Every file the pack writes for these scripts (below lua/) at this version, by name.
    Files Pack(const Files& scripts, const std::string& version, const Platform::Codec::Bytes& signer) {
        const fs::path source = dir / ("src-" + version), output = dir / ("set-" + version);
        fs::remove_all(source);
        fs::remove_all(output);
        for (auto& [name, text] : scripts) WriteText(source / "lua" / name, text);
        Platform::PackOptions options;
        options.source = source.string();
        options.output = output.string();
        options.version = version;
        // Signs the very bytes the packer hands over and returns the signature as hexadecimal text
        // with a newline. The signer is captured by copy, so the callback does not depend on the
        // caller's argument.
        options.signList = [signer](const std::string& bytes) {
            namespace Codec = Platform::Codec;
            return Codec::HexEncode(Codec::Ed25519Sign(signer, Codec::AsBytes(bytes))) + "\n";
        };
        auto packed = Platform::PackResourceSet(options);
        EXPECT_TRUE(packed.ok) << packed.error;
        Files set;
        for (auto& entry : fs::recursive_directory_iterator(output))
            if (entry.is_regular_file()) set[fs::relative(entry.path(), output).generic_string()] = ReadText(entry.path());
        return set;
    }
    Files Pack(const Files& scripts, const std::string& version) { return Pack(scripts, version, key); }
    // The announced version is set apart from the one inside the signed set, so a test can make
    // the server lie about it. The packed set brings its own files.txt, hence the emptied list.
    void Serve(const Files& set, const std::string& announced) {
        server.files = set;
        server.list.clear();
        server.version = announced;
    }
    bool Installed(const std::string& main, const std::string& version) {
        return ReadText(Root() / "lua/luaMain.lua") == main && ReadText(Root() / "version.txt") == version;
    }
    std::vector<std::string> Refusals() {
        std::vector<std::string> lines;
        for (auto& m : log.Messages(Platform::LogLevel::Error))
            if (m.find(" : signed list refused: ") != std::string::npos) lines.push_back(m);
        return lines;
    }
    // Counts only names below lua/. The list, digests and signature have to be fetched before a
    // set can be judged, so they do not count as taking anything from it.
    int ScriptsFetched() {
        auto fetched = server.Fetched();
        return static_cast<int>(std::count_if(fetched.begin(), fetched.end(), [](auto& f) { return f.starts_with("lua/"); }));
    }

    // googletest builds a new fixture object for each test, so every test signs with a key pair of
    // its own.
    const Platform::Codec::Bytes key = Platform::Codec::Ed25519NewPrivateKey();
};

TEST_F(SignedTest, SignedListsAreRequiredOnceTheAppHasAKey) {
    const Files next = Pack({{"luaMain.lua", "print('v2')"}}, "1.0.0.2");
    // A complete and consistent set at the same version that differs in who signed it, so nothing
    // but the check against the app's key can turn it down.
    const Files other = Pack({{"luaMain.lua", "print('other')"}}, "1.0.0.2", Platform::Codec::Ed25519NewPrivateKey());
    const std::string list = next.at("files.txt");
    struct Case {
        const char* what;
        Files served;
        std::string refusal;  // empty: trusted
    } cases[] = {
        {"list changed by one byte", With(next, {{"files.txt", list.substr(0, list.size() - 2) + "5\n"}}),
         "files.sha256 is not of this list"},
        {"no signature of the digests", With(next, {}, {"files.sha256.sig"}), "no files.sha256.sig (HTTP/1.1 404"},
        {"signed with another key", other, "files.sha256: the signature does not match"},
        {"not a signature", With(next, {{"files.sha256.sig", "hello\n"}}), "files.sha256: the signature is not hexadecimal"},
        {"signed before the digests existed: list and files.txt.sig only", With(next, {}, {"files.sha256", "files.sha256.sig"}),
         "no files.sha256 (HTTP/1.1 404"},
        {"good signature", next, ""},
    };
    for (auto& c : cases) {
        Serve(c.served, "1.0.0.2");
        server.ClearLog();
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        const bool trusted = c.refusal.empty();
        EXPECT_EQ(ScriptsFetched(), trusted ? 1 : 0) << c.what;
        EXPECT_TRUE(Installed(trusted ? "print('v2')" : "print('v1')", trusted ? "1.0.0.2" : "1.0.0.1")) << c.what;
        auto refusals = Refusals();
        // Stops the test on a wrong count, since the check below reads the first entry and must
        // not do so on an empty vector.
        ASSERT_EQ(refusals.size(), trusted ? 0u : 1u) << c.what;
        if (!trusted) {
            EXPECT_NE(refusals[0].find(c.refusal), std::string::npos) << c.what << ": " << refusals[0];
        }
    }
}

TEST_F(SignedTest, TheVersionInstalledIsTheSignedOne) {
    // removed.lua exists only in this set, so finding it in storage later would show that part of
    // the old set got in, even with luaMain.lua unchanged.
    const Files old = Pack({{"luaMain.lua", "print('v2')"}, {"removed.lua", "return 'removed since'"}}, "1.0.0.2");
    const Files current = Pack({{"luaMain.lua", "print('v3')"}}, "1.0.0.3");
    const Files next = Pack({{"luaMain.lua", "print('v4')"}}, "1.0.0.4");
    Serve(current, "1.0.0.3");
    Restart();
    ASSERT_TRUE(Installed("print('v3')", "1.0.0.3"));
    struct Case {
        const char* what;
        Files served;
        std::string announced;
        bool refused;  // with one log line; otherwise nothing is even fetched
    } cases[] = {
        {"an old signed set announced as a newer version", old, "1.0.0.9", true},
        {"an old signed set announced as the last version there is", old, "1.0.0.2147483647", true},
        {"the newer list with the digests of the older one",
         With(next, {{"files.sha256", old.at("files.sha256")}, {"files.sha256.sig", old.at("files.sha256.sig")}}), "1.0.0.4",
         true},
        {"an old signed set announced as itself", old, "1.0.0.2", false},
    };
    for (auto& c : cases) {
        Serve(c.served, c.announced);
        server.ClearLog();
        log.Clear();
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        EXPECT_TRUE(Installed("print('v3')", "1.0.0.3")) << c.what << ": the game starts on what it has";
        EXPECT_FALSE(fs::exists(Root() / "lua/removed.lua")) << c.what;
        EXPECT_EQ(ScriptsFetched(), 0) << c.what;
        EXPECT_EQ(Refusals().size(), c.refused ? 1u : 0u) << c.what;
    }
    // The real next version still installs, and a control file with carriage returns installs
    // the signed version text (without one).
    Serve(next, "1.0.0.4");
    // Replaces the default control text: the version twice, then the resource address twice.
    // Installed compares version.txt exactly, so a carriage return carried over from here would
    // make the check below fail.
    server.control = "1.0.0.4\r\n1.0.0.4\r\n" + server.ResUrl() + "\r\n" + server.ResUrl() + "\r\n";
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(Installed("print('v4')", "1.0.0.4"));
    // The log was last cleared for the final case of the loop, which expects no refusal, so an
    // empty result here speaks for this start too.
    EXPECT_TRUE(Refusals().empty());
}

TEST_F(SignedTest, AFileWithTheListedMd5ButAnotherSha256IsNeverStaged) {
    // The test rests on this: if the digests differed, the MD5 comparison could reject the file
    // and the SHA-256 check would go untested. Both blocks are 128 bytes, so the size gives
    // nothing away either.
    ASSERT_EQ(Md5(kCollisionA), Md5(kCollisionB));
    const Files next = Pack({{"luaMain.lua", "print('v2')"}, {"blob.lua", kCollisionA}}, "1.0.0.2");
    // The server swaps in the file with the same MD5 and size.
    Serve(With(next, {{"lua/blob.lua", kCollisionB}}), "1.0.0.2");
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(hot->PopupMessage(), kDownloadError);
    EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "lua/blob.lua : sha256 "));
    EXPECT_FALSE(fs::exists(Root() / ".update/stage/lua/blob.lua"));
    // Nor is such a file reused from the staging area of an earlier run.
    WriteText(Root() / ".update/stage/lua/blob.lua", kCollisionB);
    Serve(next, "1.0.0.2");
    Press();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(ReadText(Root() / "lua/blob.lua"), kCollisionA);
    EXPECT_TRUE(Installed("print('v2')", "1.0.0.2"));
}

TEST_F(HostileTest, WithoutAKeyListsNeedNoSignature) {
    Start();
    Files next = With(BaseSet(), {{"ui_main", "bundle main v2"}});
    server.Publish(next, "1.0.0.2");
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    // The second prefix covers files.sha256 and files.sha256.sig alike. Without a key the client
    // must not even ask for them, since a server publishing unsigned sets has none to give.
    for (auto& f : server.Fetched()) EXPECT_FALSE(f.starts_with("files.txt.sig") || f.starts_with("files.sha256")) << f;
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

}  // namespace
