// An update cut short never leaves the game on a torn file or a mix of old and new files.
// The `quon` program runs as a child process: it dies at the named crash points of the commit,
// or is killed with SIGKILL at seeded random moments during extraction, download and commit.
// Each cut is followed by a start with the server unreachable, which must run the game on a
// complete set (the old one before the commit began, the new one after), and by a start with
// the server up, which must end on the server's version with every file matching its digest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "ChildProgram.h"
#include "UpdateFixture.h"
#include "app/UpdateServer.h"
#include "platform/codec/Patch.h"

using namespace QuonTest;

namespace {

const std::string kMain =
    "luaMain = {}\nfunction luaMain:init() print('game on ' .. require('build')) end\n"
    "function luaMain:onUpdate() end\nfunction luaMain:onCoUpdate() end\n"
    "function luaMain:onFixedUpdate() end\nfunction luaMain:onLateUpdate() end\n";

Files Build(const std::string& tag) {
    Files set{{"lua/luaMain.lua", kMain}, {"lua/build.lua", "return '" + tag + "'"}};
    for (int i = 0; i < 40; ++i) set["bundle_" + std::to_string(i)] = std::string(48 * 1024 + i, static_cast<char>('a' + i % 26)) + tag;
    return set;
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshTestFolder("quon_crash_");
        oldSet = Build("old");
        newSet = Build("new");
        WriteSet(dir / "content", oldSet, "1.0.0.1");
        WriteSet(dir / "server", newSet, "1.0.0.2");
        server = std::make_unique<QuonApp::UpdateServer>(QuonApp::UpdateServer::Options{(dir / "server").string()});
        server->Start();
    }
    void TearDown() override {
        server->Stop();
        fs::remove_all(dir);
    }
    fs::path Root() const { return dir / "storage" / "quon"; }

    // Runs quon; killAfter > 0 sends SIGKILL after that many microseconds. With readOnly the
    // child cannot write what the storage's permissions forbid, even when the test runs as root
    // (it loses the capability that overrides them); it exits 125 when that cannot be done.
    Child Quon(const std::string& serverUrl, const std::string& crashAt = "", long killAfter = 0,
               std::vector<std::string> extra = {}, bool readOnly = false) {
        std::vector<std::string> args = {QUON_PROGRAM, "run", "--content", (dir / "content").string(), "--storage",
                                         (dir / "storage").string(), "--server", serverUrl, "--frames", "2",
                                         "--log", (dir / "run.log").string()};
        if (!crashAt.empty()) args.insert(args.end(), {"--crash-at", crashAt});
        args.insert(args.end(), extra.begin(), extra.end());
        ChildRun run(args, dir / "stdout.txt");
        run.killAfterMicroseconds = killAfter;
        run.withoutPermissionOverride = readOnly;
        return RunChild(std::move(run));
    }
    Child Offline() { return Quon("http://127.0.0.1:1"); }
    Child Online() { return Quon(server->BaseUrl()); }

    // The storage holds exactly one complete set: which one ("old", "new"), or a reason.
    // A run killed at that moment, then a start without the server on one whole set, then a
    // start with it that ends on the new set with no update area left.
    void KillAtThenExpectWholeSets(unsigned seed, long at) {
        Quon(server->BaseUrl(), "", at);
        Child offline = Offline();
        std::string set = WhichSet();
        EXPECT_TRUE(set == "old" || set == "new") << "seed " << seed << ", kill at " << at << " us: " << set;
        EXPECT_EQ(offline.code, 0) << "seed " << seed << ", kill at " << at << " us";
        EXPECT_EQ(Online().code, 0) << "seed " << seed;
        EXPECT_EQ(WhichSet(), "new") << "seed " << seed << ", kill at " << at << " us";
        EXPECT_FALSE(fs::exists(Root() / ".update")) << "seed " << seed;
    }

    std::string WhichSet() {
        std::string version = ReadText(Root() / "version.txt");
        std::string list = ReadText(Root() / "files.txt");
        for (auto [name, set, v] : {std::tuple{"old", &oldSet, "1.0.0.1"}, std::tuple{"new", &newSet, "1.0.0.2"}}) {
            if (version != v) continue;
            if (list != ListOf(*set) && list != ListOf(*set) + "\n") return std::string("list of another set with version ") + v;
            for (auto& [file, text] : *set)
                if (ReadText(Root() / file) != text) return std::string(name) + " set with a wrong " + file;
            return name;
        }
        return "version \"" + version + "\"";
    }
    std::string LogText() { return ReadText(dir / "run.log"); }
    // Update areas moved aside and not yet removed (a finished run removes them before it exits).
    std::string Leftovers() {
        std::string names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(Root(), ec))
            if (entry.path().filename().string().starts_with(".trash-")) names += entry.path().filename().string() + " ";
        return names;
    }

    fs::path dir;
    Files oldSet, newSet;
    std::unique_ptr<QuonApp::UpdateServer> server;
};

TEST_F(CrashTest, NamedCrashPointsOfTheCommit) {
    struct Case {
        const char* point;
        const char* offlineSet;  // the set an unreachable server leaves the game on
    } cases[] = {{"after-staged-file", "old"}, {"after-journal", "new"}, {"between-renames", "new"}, {"between-lists", "new"}};
    ASSERT_EQ(Offline().code, 0) << "first start extracts the packaged set";
    fs::copy(dir / "storage", dir / "extracted", fs::copy_options::recursive);
    for (auto& c : cases) {
        fs::remove_all(dir / "storage");
        fs::copy(dir / "extracted", dir / "storage", fs::copy_options::recursive);
        Child crashed = Quon(server->BaseUrl(), c.point);
        ASSERT_EQ(crashed.code, 86) << c.point << ": the run dies at the crash point";
        Child offline = Offline();
        EXPECT_EQ(offline.code, 0) << c.point;
        EXPECT_EQ(WhichSet(), c.offlineSet) << c.point;
        EXPECT_NE(LogText().find(std::string("game on ") + c.offlineSet), std::string::npos) << c.point;
        EXPECT_EQ(Online().code, 0) << c.point;
        EXPECT_EQ(WhichSet(), "new") << c.point;
        EXPECT_FALSE(fs::exists(Root() / ".update")) << c.point;
        EXPECT_EQ(Leftovers(), "") << c.point;
    }
}

// Storage remounted read-only after a commit was cut among its renames: the commit cannot be
// finished and the packaged set cannot be extracted again, so the game must not start on the
// torn set; it stops on the update screen's popup. The next start on writable storage recovers.
TEST_F(CrashTest, ACutCommitOnReadOnlyStorageNeverStartsTheGame) {
    ASSERT_EQ(Offline().code, 0);
    ASSERT_EQ(Quon(server->BaseUrl(), "between-renames").code, 86);
    ASSERT_TRUE(fs::exists(Root() / ".update/journal"));
    auto setWritable = [&](bool writable) {
        const auto folder = writable ? fs::perms(0755) : fs::perms(0555), file = writable ? fs::perms(0644) : fs::perms(0444);
        fs::permissions(dir / "storage", folder);
        for (auto& entry : fs::recursive_directory_iterator(dir / "storage"))
            fs::permissions(entry.path(), entry.is_directory() ? folder : file);
    };
    setWritable(false);
    Child stopped = Quon("http://127.0.0.1:1", "", 0, {}, true);
    setWritable(true);
    if (stopped.code == 125) GTEST_SKIP() << "cannot take the capability to override file permissions from a child";
    const std::string out = ReadText(dir / "stdout.txt");
    EXPECT_EQ(stopped.code, 3) << out;
    EXPECT_EQ(out.find("game on"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("Failed to prepare the game resources, please try again\n")) << out;
    EXPECT_TRUE(fs::exists(Root() / ".update/journal")) << "kept for the next start";

    EXPECT_EQ(Offline().code, 0);
    EXPECT_EQ(WhichSet(), "new");
    EXPECT_NE(LogText().find("game on new"), std::string::npos);
    EXPECT_FALSE(fs::exists(Root() / ".update"));
}

TEST_F(CrashTest, KillsAtSeededRandomMoments) {
    // How long a whole first start with an update takes here, to spread the kills over it.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Online().code, 0);
    long total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(WhichSet(), "new");

    const unsigned seed = std::random_device{}();
    std::printf("kill seed %u (whole run %ld us)\n", seed, total);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(1, total);
    for (int round = 0; round < 6; ++round) {
        fs::remove_all(dir / "storage");
        KillAtThenExpectWholeSets(seed, when(random));
        EXPECT_EQ(Leftovers(), "") << "seed " << seed;
    }
}

TEST_F(CrashTest, ARunEndsOnAPopupUnlessTheInputTimelinePressesItsButton) {
    ASSERT_EQ(Offline().code, 0);
    std::atomic<int> failures{1};
    server->Http().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with("/bundle_7") && failures-- > 0) {
            res.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string message = "Downloading file error, please check the network and try again";
    Child stopped = Online();
    EXPECT_EQ(stopped.code, 3);
    std::string out = ReadText(dir / "stdout.txt");
    EXPECT_TRUE(out.ends_with(message + "\n")) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    EXPECT_NE(out.find("popup: " + message), std::string::npos);
    // A pointer event still to come might press the button: the run waits for it (here until
    // its time-out, exit 1). The time-out leaves a loaded machine room to reach the popup first.
    failures = 1;
    WriteText(dir / "later.txt", "100000000 down 1 1\n");
    EXPECT_EQ(Quon(server->BaseUrl(), "", 0, {"--input", (dir / "later.txt").string(), "--timeout", "3"}).code, 1);
    EXPECT_NE(ReadText(dir / "stdout.txt").find("popup: " + message), std::string::npos);

    // The retry pressed from the timeline resumes the download; a click on an inactive or
    // unknown object does nothing.
    failures = 1;
    fs::remove_all(dir / "storage");
    ASSERT_EQ(Offline().code, 0);
    WriteText(dir / "input.txt", "2 click PopButton\n5000 click PopButton\n");
    Child resumed = Quon(server->BaseUrl(), "", 0, {"--input", (dir / "input.txt").string()});
    out = ReadText(dir / "stdout.txt");
    EXPECT_EQ(resumed.code, 0) << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    EXPECT_NE(out.find("input: click PopButton (nothing to press)"), std::string::npos);
    EXPECT_NE(out.find("input: click PopButton\n"), std::string::npos);
    EXPECT_EQ(WhichSet(), "new");
}

// Patched updates and resumed transfers are held to the same rule: ten bundles arrive as
// patches against the stored ones and one large new file through a throttled server, and
// whatever the kill, a start without the server runs a complete set and one with it ends on the
// new set. A kill in the middle of the large file leaves its bytes to be resumed.
class PatchedCrashTest : public CrashTest {
protected:
    void SetUp() override {
        CrashTest::SetUp();
        server->Stop();
        fs::remove_all(dir / "content");
        fs::remove_all(dir / "server");
        oldSet = {{"lua/luaMain.lua", kMain}, {"lua/build.lua", "return 'old'"}};
        for (int i = 0; i < 10; ++i) oldSet["bundle_" + std::to_string(i)] = Noise(128 * 1024, i);
        newSet = oldSet;
        newSet["lua/build.lua"] = "return 'new'";
        for (int i = 0; i < 10; ++i) newSet["bundle_" + std::to_string(i)].replace(1000 * i, 8, "patched!");
        newSet["big"] = Noise(kBig, 99);
        WriteSet(dir / "content", oldSet, "1.0.0.1");
        WriteSet(dir / "server", newSet, "1.0.0.2");
        std::string lines;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "bundle_" + std::to_string(i), from = Md5(oldSet[name]), to = Md5(newSet[name]);
            auto patch = Platform::Patch::Create(Platform::Codec::AsBytes(oldSet[name]), Platform::Codec::AsBytes(newSet[name]));
            const std::string bytes(patch.begin(), patch.end());
            WriteText(dir / "server/patches" / (from + "-" + to), bytes);
            lines += name + "|" + from + "|" + to + "|" + std::to_string(bytes.size()) + "|" + Md5(bytes) + "\n";
        }
        WriteText(dir / "server/patches.txt", lines);
        server = std::make_unique<QuonApp::UpdateServer>(QuonApp::UpdateServer::Options{(dir / "server").string()});
        // The large file goes out in pieces with pauses, as over a slow link; ranges are noted.
        server->Http().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (!req.path.ends_with("/big")) return httplib::Server::HandlerResponse::Unhandled;
            if (req.has_header("Range")) {
                std::lock_guard lock(mutex);
                ranges.push_back(req.get_header_value("Range"));
            }
            // The server library answers the range from this provider.
            const std::string* body = &newSet["big"];
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
                                         sink.write(body->data() + offset, std::min<size_t>(64 * 1024, body->size() - offset));
                                         return true;
                                     });
            return httplib::Server::HandlerResponse::Handled;
        });
        server->Start();
    }
    std::vector<std::string> Ranges() {
        std::lock_guard lock(mutex);
        return ranges;
    }
    static constexpr size_t kBig = 2 << 20;
    static inline std::atomic<int> slowMs{2};
    std::mutex mutex;
    std::vector<std::string> ranges;
};

TEST_F(PatchedCrashTest, KillsDuringAPatchedUpdateLeaveACompleteSet) {
    ASSERT_EQ(Offline().code, 0);
    fs::copy(dir / "storage", dir / "extracted", fs::copy_options::recursive);
    Child crashed = Quon(server->BaseUrl(), "after-patched-file");
    ASSERT_EQ(crashed.code, 86);
    EXPECT_EQ(Offline().code, 0);
    EXPECT_EQ(WhichSet(), "old");
    EXPECT_EQ(Online().code, 0);
    EXPECT_EQ(WhichSet(), "new");
    EXPECT_NE(LogText().find("patched bundle_"), std::string::npos) << "the update went through patches";

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(1, 2500000);
    for (int round = 0; round < 4; ++round) {
        fs::remove_all(dir / "storage");
        fs::copy(dir / "extracted", dir / "storage", fs::copy_options::recursive);
        KillAtThenExpectWholeSets(seed, when(random));
    }
}

TEST_F(PatchedCrashTest, AKillInTheMiddleOfAFileIsResumedByTheNextStart) {
    ASSERT_EQ(Offline().code, 0);
    // Killed once the large file is partly staged.
    slowMs = 20;
    std::vector<std::string> args = {QUON_PROGRAM, "run", "--content", (dir / "content").string(), "--storage",
                                     (dir / "storage").string(), "--server", server->BaseUrl(), "--frames", "2"};
    const fs::path part = Root() / ".update/stage/big";
    uintmax_t kept = 0;
    ChildRun run(args, "/dev/null");
    run.until = [&] {
        std::error_code ec;
        kept = fs::file_size(part, ec);
        if (ec) kept = 0;
        return kept >= 256 * 1024;
    };
    RunChild(std::move(run));
    slowMs = 2;
    ASSERT_GE(kept, 256u * 1024) << "the large file was under way";
    std::error_code ec;
    kept = fs::file_size(part, ec);
    EXPECT_EQ(Offline().code, 0);
    EXPECT_EQ(WhichSet(), "old");
    EXPECT_EQ(Online().code, 0) << ReadText(dir / "stdout.txt");
    EXPECT_EQ(WhichSet(), "new");
    auto asked = Ranges();
    ASSERT_EQ(asked.size(), 1u);
    // The kill may cut a write between the size read above and the process's end.
    const size_t from = std::stoul(asked[0].substr(6));
    EXPECT_GE(from, kept) << asked[0];
    EXPECT_LT(from, kBig) << asked[0];
}

}  // namespace
