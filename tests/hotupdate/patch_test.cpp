// Fewer bytes over the air: changed files fetched as patches against the stored files, and cut
// transfers resumed with range requests. Whatever way a file arrives, the staged result is
// checked against the list like any download, and anything wrong falls back to the whole file.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "hotupdate/CUpdateSignature.h"
#include "platform/codec/Patch.h"

using namespace QuonTest;
using Framework::CHotUpdate;

namespace {

// Matches `part` anywhere in a message of this one level; the same text logged at another level
// does not count.
bool ContainsText(Platform::LogCapture& log, Platform::LogLevel level, const std::string& part) {
    for (const std::string& line : log.Messages(level))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::string MakePatch(const std::string& old, const std::string& fresh) {
    auto patch = Platform::Patch::Create(Platform::Codec::AsBytes(old), Platform::Codec::AsBytes(fresh));
    // Built from the iterator pair, so zero bytes inside the binary patch are kept.
    return {patch.begin(), patch.end()};
}

class PatchFlowTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        oldSet = {{"lua/luaMain.lua", "print('v1')"}, {"art", Noise(256 * 1024, 1)}, {"quon", "manifest v1"}};
        newSet = oldSet;
        // Sixteen bytes replace sixteen, so art keeps its size of 262,144 bytes and only its
        // digest tells the two versions apart. The file quon stays the same in both sets.
        newSet["art"].replace(100000, 16, "sixteen new byte");
        newSet["lua/luaMain.lua"] = "print('v2')";
        WriteSet(content, oldSet, "1.0.0.1");
        server.Publish(oldSet, "1.0.0.1");
        // The inner parentheses make this a comma expression, so the macro sees one argument and
        // Start runs before GameStarted is asked.
        ASSERT_TRUE((Start(), GameStarted()));
        patch = MakePatch(oldSet["art"], newSet["art"]);
    }
    // The server's 1.0.0.2 with patches.txt listing `line` (a patch of art by default).
    void PublishNew(std::string patchBytes, std::string line = "") {
        server.Publish(newSet, "1.0.0.2");
        const std::string from = Md5(oldSet["art"]), to = Md5(newSet["art"]);
        // Fields are name, old digest, new digest, patch size and patch digest. Size and digest
        // are taken from the bytes passed in, so a patch that builds the wrong file still agrees
        // with its own line and can only be caught by its result.
        if (line.empty())
            line = "art|" + from + "|" + to + "|" + std::to_string(patchBytes.size()) + "|" + Md5(patchBytes) + "\n";
        server.files["patches.txt"] = line;
        server.files["patches/" + from + "-" + to] = patchBytes;
    }
    // The storage as the first start left it, for the next case.
    void BackToOld() {
        // The published files and server.fault are left alone: the resume test runs its second
        // round on both without publishing again. Clearing the two logs makes later counts cover
        // the next case only.
        Platform::Engine::Reset();
        WriteSet(Root(), oldSet, "1.0.0.1");
        server.ClearLog();
        log.Clear();
    }
    // Compares whole names, so fetching a patch of art does not count as fetching `art`.
    bool Fetched(const std::string& name) {
        auto f = server.Fetched();
        return std::find(f.begin(), f.end(), name) != f.end();
    }
    Files oldSet, newSet;
    // Leads from the old art to the art set up here; it no longer fits once a test gives newSet
    // another art.
    std::string patch;
};

TEST_F(PatchFlowTest, AChangedFileIsRebuiltFromItsPatchAndCountsOnlyThePatchBytes) {
    PublishNew(patch);
    // Drops the requests of the first start, so Fetched sees the update alone.
    server.ClearLog();
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(newSet, "1.0.0.2"));
    EXPECT_FALSE(Fetched("art")) << "the patch stands for the whole file";
    EXPECT_TRUE(Fetched("patches/" + Md5(oldSet["art"]) + "-" + Md5(newSet["art"])));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "patched art: " + std::to_string(patch.size()) + " bytes instead of " +
                                                           std::to_string(newSet["art"].size())));
    EXPECT_EQ(hot->patchedFiles, 1);
    EXPECT_EQ(hot->patchBytesSaved, static_cast<int64_t>(newSet["art"].size() - patch.size()));
    // The Lua file has no patch line and is counted whole; the unchanged quon and the lists add
    // nothing.
    EXPECT_EQ(hot->hotResSize, static_cast<int64_t>(patch.size() + newSet["lua/luaMain.lua"].size()))
        << "the progress text counts the bytes fetched";
    EXPECT_LT(patch.size(), 1024u);
    // The text counts bytes, not files: past a file of 1 MiB and halfway through one of 2 MiB.
    hot->SetState(CHotUpdate::HUS_正在热更新);
    hot->maxHotUpdateNum = 2;
    // From here the fields are set by hand and no longer describe the update that ran. Position
    // 1.5 means the first file plus half of the second: 1 + 0.5 * 2 = 2 of 3 MiB.
    hot->fetchBytes = {1 << 20, 2 << 20};
    hot->hotResSize = 3 << 20;
    EXPECT_EQ(hot->PanelText(1.5f), "Update(2.00M/3.00M)");
}

TEST_F(PatchFlowTest, EveryRefusedPatchFallsBackToTheWholeFileInTheSameUpdate) {
    const std::string from = Md5(oldSet["art"]), to = Md5(newSet["art"]);
    std::string flipped = patch;
    // One flipped bit keeps the size, so only the patch's digest can differ from patches.txt.
    flipped[flipped.size() / 2] ^= 0x40;
    std::string otherArt = newSet["art"];
    // This patch is well formed and listed with its true size and digest, but it builds an art
    // with one other byte. The check of the finished file has to refuse it.
    otherArt[5] ^= 1;
    const std::string other = MakePatch(oldSet["art"], otherArt);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string logged;  // part of the one line saying why
        // False when patches.txt itself is refused. The client then knows of no patch for art, so
        // no fallback line for that file is expected.
        bool listUsable = true;
    } cases[] = {
        {"no patches.txt (404)", [&] { PublishNew(patch); server.files.erase("patches.txt"); }, "patches.txt : no patches (", false},
        {"a damaged line", [&] { PublishNew(patch, "art|" + from + "|" + to + "|12\n"); }, "patches.txt : no patches (line 1", false},
        {"a list over the cap", [&] { SetScreenSettings("\"maxListBytes\": 400"); PublishNew(patch, std::string(1000, 'x')); },
         "patches.txt : no patches (body larger than", false},
        {"the patch is missing", [&] { PublishNew(patch); server.files.erase("patches/" + from + "-" + to); }, "art : patch not used (HTTP"},
        {"the patch is damaged", [&] {
             PublishNew(patch);
             server.files["patches/" + from + "-" + to] = flipped;
         }, "does not match patches.txt"},
        {"the patch makes something else", [&] { PublishNew(other); }, "result md5"},
        {"the stored file changed on disk", [&] {
             PublishNew(patch);
             // Same length as the stored art, so the file size gives no hint of the change.
             WriteText(Root() / "art", Noise(256 * 1024, 2));
         }, "the stored file changed on disk"},
    };
    for (const Case& c : cases) {
        BackToOld();
        // Puts the scene back, so the small maxListBytes of one case does not reach the following
        // ones.
        sceneJson = kTestScene;
        Configure();
        c.arrange();
        CHotUpdate* hot = Start();
        ASSERT_TRUE(GameStarted()) << c.what;
        EXPECT_TRUE(StorageMatches(newSet, "1.0.0.2")) << c.what;
        EXPECT_TRUE(Fetched("art")) << c.what;
        EXPECT_EQ(hot->patchedFiles, 0) << c.what;
        bool said = false;
        // The reason may be logged as Info or as Warning depending on the case, so both levels are
        // searched.
        for (auto level : {Platform::LogLevel::Info, Platform::LogLevel::Warning})
            for (const std::string& line : log.Messages(level)) said = said || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(said) << c.what;
        const std::string fallback = "art : patch not used (";
        int fallbacks = 0;
        for (const std::string& line : log.Messages(Platform::LogLevel::Warning)) fallbacks += line.starts_with(fallback);
        EXPECT_EQ(fallbacks, c.listUsable ? 1 : 0) << c.what << ": one line for a fallback";
        if (c.listUsable) {
            // At least, not exactly, because the Lua file is counted as well.
            EXPECT_GE(hot->hotResSize, static_cast<int64_t>(newSet["art"].size())) << c.what << ": the whole file is counted";
        }
    }
}

TEST_F(PatchFlowTest, ACutTransferResumesWhereItStoppedAfterADropAndAfterARestart) {
    newSet["art"] = Noise(1 << 20, 5);  // no patch pays for this
    server.Publish(newSet, "1.0.0.2");
    const size_t cut = 300 * 1024;
    // Atomic because the handler runs on the server's threads while the test sets the counter.
    std::atomic<int> drops{1};
    server.fault = [&](const std::string& path, httplib::Response& res) {
        // Only requests for art reach the decrement. The first is cut and later ones get the
        // normal answer; the counter may go below zero, so a new round sets it back to 1.
        if (path != "/res/art" || drops-- <= 0) return false;
        const std::string head = newSet["art"].substr(0, cut);
        // The answer announces the full 1 MiB but delivers 307,200 bytes, which the client sees as
        // a broken transfer. `head` is captured by value because the provider runs after this
        // handler has returned.
        res.set_content_provider(newSet["art"].size(), "application/octet-stream",
                                 [head](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;  // the connection drops here
                                     sink.write(head.data(), head.size());
                                     return true;
                                 });
        return true;
    };
    server.ClearLog();
    Restart();
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(fs::file_size(Root() / ".update/stage/art"), cut) << "the bytes that arrived stay";
    // The retry asks only for the rest.
    Press();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(newSet, "1.0.0.2"));
    // Exactly one range request, `bytes=307200-`: the cut request itself carried no range.
    EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"/res/art bytes=" + std::to_string(cut) + "-"}));

    // The same after the app was closed at the popup: the next start resumes.
    BackToOld();
    drops = 1;
    Configure();
    Start();
    ASSERT_TRUE(PopupShown());
    // Cleared after the cut start, so the ranges below belong to the second start.
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(newSet, "1.0.0.2"));
    EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"/res/art bytes=" + std::to_string(cut) + "-"}));

    // A file whose listed digest changed in between starts again from zero.
    BackToOld();
    drops = 1;
    Configure();
    Start();
    ASSERT_TRUE(PopupShown());
    // The new art has the same size as the partly fetched one, so only the digest can show that
    // the kept bytes belong to another file.
    newSet["art"] = Noise(1 << 20, 6);
    server.Publish(newSet, "1.0.0.3");
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(newSet, "1.0.0.3"));
    EXPECT_TRUE(server.Ranges().empty());
}

TEST_F(PatchFlowTest, AnswersToARangeRequestThatAreNotItsContinuation) {
    newSet["art"] = Noise(1 << 20, 5);
    const std::string kept = newSet["art"].substr(0, 1000);
    struct Case {
        const char* what;
        std::string keptBytes;  // what the earlier attempt left
        // Null leaves the server's normal answer in place.
        std::function<bool(const std::string&, httplib::Response&)> answer;
        bool started;           // the game starts without a popup
    } cases[] = {
        {"a 200 starts the file again", kept, [&](const std::string& p, httplib::Response& res) {
             if (p != "/res/art") return false;
             // The whole file arrives although a range was asked for. Appending it to the 1,000
             // kept bytes would give a file that is too long, so the kept part has to be replaced.
             res.status = 200;
             res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                 // The provider is called again until it reports done: the first call sends
                 // everything, the second ends the body.
                 if (offset == 0) sink.write(newSet["art"].data(), newSet["art"].size());
                 else sink.done();
                 return true;
             });
             return true;
         }, true},
        {"a 206 from another byte fails", kept, [&](const std::string& p, httplib::Response& res) {
             if (p != "/res/art") return false;
             res.status = 206;
             // The client asked from byte 1000, but this range starts at 0. Joining the two would
             // repeat the first 1,000 bytes, so the transfer has to fail.
             res.set_header("Content-Range", "bytes 0-1048575/1048576");
             res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                 if (offset == 0) sink.write(newSet["art"].data(), newSet["art"].size());
                 else sink.done();
                 return true;
             });
             return true;
         }, false},
        {"kept bytes that are not the file's are found by the digest", std::string(1000, 'k'), nullptr, true},
    };
    for (const Case& c : cases) {
        BackToOld();
        server.Publish(newSet, "1.0.0.2");
        WriteText(Root() / ".update/stage/art", c.keptBytes);
        // Records name, digest and size of the whole file being fetched. The digest equals the
        // listed one, so the client takes the staged bytes as a beginning and asks for the rest.
        WriteText(Root() / ".update/transfers.txt", "art|" + Md5(newSet["art"]) + "|" + std::to_string(newSet["art"].size()) + "\n");
        server.fault = c.answer;
        Configure();
        Start();
        EXPECT_EQ(GameStarted(), c.started) << c.what;
        // One range request in every case. With the wrong kept bytes the joined file fails its
        // digest, and the second fetch, without a range, brings the whole file in the same start.
        EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"/res/art bytes=1000-"})) << c.what;
        if (!c.started) {
            EXPECT_TRUE(ContainsText(log, Platform::LogLevel::Error, "range answer from byte 0 instead of 1000")) << c.what;
            EXPECT_FALSE(fs::exists(Root() / ".update/stage/art")) << c.what << ": the retry starts from zero";
            // The wrong answer must be removed before the retry, or it would be given again.
            server.fault = nullptr;
            Press();
            ASSERT_TRUE(GameStarted()) << c.what;
        }
        EXPECT_TRUE(StorageMatches(newSet, "1.0.0.2")) << c.what;
    }
}

// Patches carry no signature of their own: with signed lists, a patch whose result is anything
// but what the signed files.txt lists is refused like any other, and the whole file comes.
TEST_F(PatchFlowTest, WithSignedListsAPatchIsCheckedAgainstTheSignedList) {
    namespace Codec = Platform::Codec;
    const Codec::Bytes key = Codec::Ed25519NewPrivateKey();
    // The key is shared by the whole process. It is set after SetUp, so the first start ran
    // without signatures.
    Framework::CUpdateSignature::PublicKeyHex() = Codec::HexEncode(Codec::Ed25519PublicKey(key));
    // Clears the key on every way out, including a failed ASSERT, so the tests that follow run
    // unsigned again.
    struct Unset {
        ~Unset() { Framework::CUpdateSignature::PublicKeyHex().clear(); }
    } unset;
    std::string evil = newSet["art"];
    evil.replace(0, 4, "evil");
    const std::string evilPatch = MakePatch(oldSet["art"], evil);
    for (bool honest : {true, false}) {
        BackToOld();
        Configure();
        // A host that serves its own patch lists it under the signed digest, or it would not be taken.
        PublishNew(honest ? patch : evilPatch);
        // The signed list names its version; the signature covers the SHA-256 of every entry.
        Files listed = newSet;
        listed["version.txt"] = "1.0.0.2";
        // files.txt has to list version.txt too, so the list is built from `listed` and replaces
        // the published one.
        const std::string list = ListOf(listed);
        // The digest file has a header line, then the SHA-256 of files.txt itself, then one line
        // for each entry.
        std::string digests = "quon files.sha256 1\nfiles.txt|" + Codec::Sha256Hex(Codec::AsBytes(list)) + "\n";
        for (auto& [name, bytes] : listed) digests += name + "|" + Codec::Sha256Hex(Codec::AsBytes(bytes)) + "\n";
        server.files["files.txt"] = list;
        server.files["files.sha256"] = digests;
        // Signs the finished digest text, so nothing may be added to `digests` after this.
        server.files["files.sha256.sig"] = Codec::HexEncode(Codec::Ed25519Sign(key, Codec::AsBytes(digests))) + "\n";
        CHotUpdate* hot = Start();
        ASSERT_TRUE(GameStarted()) << honest;
        EXPECT_TRUE(StorageMatches(listed, "1.0.0.2")) << honest;
        EXPECT_EQ(hot->patchedFiles, honest ? 1 : 0);
        EXPECT_EQ(Fetched("art"), !honest) << "a patch that makes another file is not used";
    }
}

}  // namespace
