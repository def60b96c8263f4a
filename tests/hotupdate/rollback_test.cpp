// An update that fails to start is rolled back to the set it replaced, and a kill at any point
// of the commit, the confirmation or the rollback leaves one whole set. The `quon` program runs
// as a child process: its game's init raises, it is sent SIGSEGV or SIGKILL while the game runs,
// it dies at named points of the commit and the rollback, or at seeded random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>

#include "ChildProgram.h"
#include "UpdateFixture.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollback.h"
#include "hotupdate/CUpdateStaging.h"
#include "app/UpdateServer.h"

using namespace QuonTest;

namespace {

// The game: init prints the set's tag; "raise" makes init fail, "confirm" confirms at once.
std::string MainScript(const std::string& behaviour) {
    std::string init = "print('game on ' .. require('build'))";
    if (behaviour == "raise") init += "\n  error('boom in init')";
    if (behaviour == "confirm") init += "\n  print('confirmed ' .. tostring(CHotUpdate.ConfirmUpdate()))";
    // "local": the main table is no global, so the game has nothing to start.
    return std::string(behaviour == "local" ? "local " : "") + "luaMain = {}\nfunction luaMain:init()\n  " + init +
           "\nend\nfunction luaMain:onUpdate() end\nfunction luaMain:onCoUpdate() end\n"
           "function luaMain:onFixedUpdate() end\nfunction luaMain:onLateUpdate() end\n";
}

// Bundles 0..9 change in every set; each set also adds a file of its own.
Files Build(const std::string& tag, const std::string& behaviour = "") {
    Files set{{"lua/luaMain.lua", MainScript(behaviour)}, {"lua/build.lua", "return '" + tag + "'"}};
    for (int i = 0; i < 16; ++i)
        set["bundle_" + std::to_string(i)] = std::string(24 * 1024 + i, static_cast<char>('a' + i % 26)) + (i < 10 ? tag : "");
    set["only_" + tag] = tag;
    return set;
}

class RollbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshTestFolder("quon_rollback_");
        sets["old"] = {Build("old"), "1.0.0.1"};
        WriteSet(dir / "content", sets["old"].files, "1.0.0.1");
    }
    void TearDown() override {
        if (server) server->Stop();
        fs::remove_all(dir);
    }
    fs::path Root() const { return dir / "storage" / "quon"; }

    // Serves a set as the server's current version (a new server: a new snapshot).
    void Serve(const std::string& tag, const std::string& version, const std::string& behaviour = "") {
        sets[tag] = {Build(tag, behaviour), version};
        const fs::path folder = dir / ("server_" + tag);
        WriteSet(folder, sets[tag].files, version);
        if (server) server->Stop();
        QuonApp::UpdateServer::Options options{folder.string()};
        options.accessLog = [this](const std::string& line) {
            std::lock_guard lock(accessMutex);
            access.push_back(line);
        };
        server = std::make_unique<QuonApp::UpdateServer>(options);
        server->Start();
    }
    // Whether the server was asked for its list since the last call.
    bool ListFetched() {
        std::lock_guard lock(accessMutex);
        bool fetched = false;
        for (const std::string& line : access) fetched = fetched || line.find("/files.txt ") != std::string::npos;
        access.clear();
        return fetched;
    }

    // Runs quon. waitFor: once the log holds this text, send sendSignal; killAfter > 0 sends
    // SIGKILL after that many microseconds.
    Child Quon(bool online, std::vector<std::string> extra = {}, const std::string& waitFor = "", int sendSignal = 0,
               long killAfter = 0) {
        std::vector<std::string> args = {QUON_PROGRAM, "run", "--content", (dir / "content").string(), "--storage",
                                         (dir / "storage").string(), "--server",
                                         online ? server->BaseUrl() : std::string("http://127.0.0.1:1"), "--log",
                                         (dir / "run.log").string()};
        if (std::find(extra.begin(), extra.end(), "--seconds") == extra.end()) args.insert(args.end(), {"--frames", "2"});
        args.insert(args.end(), extra.begin(), extra.end());
        ChildRun run(args, dir / "stdout.txt");
        fs::remove(dir / "run.log");  // waitFor reads this run's log, not the last one's
        if (!waitFor.empty()) {
            // The log file is written line by line (stdout, a file here, is buffered).
            run.until = [this, waitFor] { return ReadText(dir / "run.log").find(waitFor) != std::string::npos; };
            run.sendSignal = sendSignal;
        }
        run.killAfterMicroseconds = killAfter;
        run.leakCheck = leakCheck;  // runs of the kill loop skip it (a tenth of a second each)
        return RunChild(std::move(run));
    }
    Child Offline(std::vector<std::string> extra = {}) { return Quon(false, std::move(extra)); }
    Child Online(std::vector<std::string> extra = {}) { return Quon(true, std::move(extra)); }
    // A game run on the wall clock, sent a signal once it has started.
    Child SignalledWhilePlaying(bool online, int signal) {
        return Quon(online, {"--seconds", "60", "--realtime"}, "game on ", signal);
    }

    // The storage holds exactly one complete set: its tag, or a reason.
    std::string WhichSet() {
        const std::string version = ReadText(Root() / "version.txt");
        const std::string list = ReadText(Root() / "files.txt");
        for (auto& [tag, set] : sets) {
            if (version != set.version) continue;
            if (list != ListOf(set.files) && list != ListOf(set.files) + "\n") return "list of another set with version " + version;
            for (auto& [file, text] : set.files)
                if (ReadText(Root() / file) != text) return tag + " set with a wrong " + file;
            // Files an older set left stay (an update removes nothing); those a newer set added do not.
            for (auto& [otherTag, other] : sets)
                for (auto& [file, text] : other.files)
                    if (other.version > set.version && !set.files.count(file) && fs::is_regular_file(Root() / file))
                        return tag + " set with " + otherTag + "'s " + file;
            return tag;
        }
        return "version \"" + version + "\"";
    }
    // The first steps of a start, in this process: a commit cut short is completed, then the
    // kept set's checks (a cut rollback is completed, a failed set rolled back).
    Child RepairAsTheNextStartWould() {
        Platform::Engine::Reset();
        Platform::Application::Current().SetPersistentDataPath((dir / "storage").string());
        const std::string root = Root().string() + "/";
        Framework::CUpdateStaging staging(root);
        staging.RemoveLeftoverTrash();
        std::string error;
        Child c;
        c.code = staging.HasJournal() && !staging.Recover(error) ? 1 : 0;
        Framework::CUpdateRollback(root).AtStart();
        Platform::Engine::Reset();  // what was moved aside is removed
        return c;
    }
    bool Pending() const { return fs::exists(Root() / ".previous" / "previous.txt"); }
    // The kept set holds the replaced files of `tag` exactly, and its old lists.
    std::string PreviousIsWhole(const std::string& tag) {
        const auto lines = Framework::CResourceList::SplitLines(ReadText(Root() / ".previous" / "previous.txt"));
        const Set& set = sets[tag];
        if (lines.size() < 4 || lines[1] != "old " + set.version) return "manifest of another set";
        if (lines[3] != "back kept") return "";  // the packaged set is the way back
        for (size_t i = 4; i < lines.size(); ++i) {
            if (!lines[i].starts_with("replaced ")) continue;
            const std::string name = lines[i].substr(9);
            if (ReadText(Root() / ".previous" / std::to_string(i - 3)) != set.files.at(name)) return "kept " + name + " differs";
        }
        if (ReadText(Root() / ".previous" / "version.txt") != set.version) return "kept version.txt differs";
        return "";
    }
    std::string LogText() { return ReadText(dir / "run.log"); }
    std::string Leftovers() {
        std::string names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(Root(), ec))
            if (entry.path().filename().string().starts_with(".trash-")) names += entry.path().filename().string() + " ";
        return names;
    }
    void Snapshot(const std::string& name) {
        fs::remove_all(dir / name);
        fs::copy(dir / "storage", dir / name, fs::copy_options::recursive);
    }
    void Restore(const std::string& name) {
        fs::remove_all(dir / "storage");
        fs::copy(dir / name, dir / "storage", fs::copy_options::recursive);
    }

    struct Set {
        Files files;
        std::string version;
    };
    fs::path dir;
    Platform::LogCapture log;  // the repairs run here log what a start would
    bool leakCheck = true;
    std::map<std::string, Set> sets;
    std::unique_ptr<QuonApp::UpdateServer> server;
    std::mutex accessMutex;
    std::vector<std::string> access;
};

TEST_F(RollbackTest, AnInitThatRaisesIsRolledBackAndNotFetchedAgainUntilAFixedSet) {
    ASSERT_EQ(Offline().code, 0);
    Serve("bad", "1.0.0.2", "raise");
    EXPECT_EQ(Online().code, 1) << "the bad set's first start fails";
    EXPECT_EQ(WhichSet(), "bad");
    EXPECT_TRUE(Pending());
    EXPECT_EQ(PreviousIsWhole("old"), "");
    ListFetched();

    EXPECT_EQ(Online().code, 0) << "the next start runs the previous set";
    EXPECT_EQ(WhichSet(), "old");
    EXPECT_FALSE(Pending());
    const std::string log = LogText();
    EXPECT_NE(log.find("warning update rollback: resource version 1.0.0.2 failed to start ("), std::string::npos) << log;
    EXPECT_NE(log.find("boom in init"), std::string::npos);
    EXPECT_NE(log.find("; back to resource version 1.0.0.1\n"), std::string::npos);
    EXPECT_NE(log.find("info game on old"), std::string::npos);
    EXPECT_NE(log.find("resource version 1.0.0.2 failed to start here before: it is not fetched again (staying on 1.0.0.1)"),
              std::string::npos);
    EXPECT_FALSE(ListFetched()) << "the failed version is not downloaded again";
    EXPECT_EQ(Online().code, 0);
    EXPECT_FALSE(ListFetched());
    EXPECT_EQ(WhichSet(), "old");

    Serve("fixed", "1.0.0.3");
    EXPECT_EQ(Online().code, 0) << "a newer set installs as usual";
    EXPECT_EQ(WhichSet(), "fixed");
    EXPECT_NE(LogText().find("game on fixed"), std::string::npos);
    EXPECT_EQ(PreviousIsWhole("old"), "");

    // A new app version extracts afresh and forgets the failed version.
    Serve("bad", "1.0.0.2", "raise");
    EXPECT_EQ(Online({"--app-version", "2.0.0"}).code, 1);
    EXPECT_EQ(WhichSet(), "bad");
}

TEST_F(RollbackTest, ASetWithoutItsMainTableIsRolledBack) {
    ASSERT_EQ(Offline().code, 0);
    Serve("bad", "1.0.0.2", "local");
    EXPECT_EQ(Online().code, 1) << "a local luaMain starts nothing";
    EXPECT_EQ(WhichSet(), "bad");
    EXPECT_EQ(Online().code, 0);
    EXPECT_EQ(WhichSet(), "old");
    const std::string log = LogText();
    EXPECT_NE(log.find("warning update rollback: resource version 1.0.0.2 failed to start (require 'luaMain' left no "
                       "global table luaMain); back to resource version 1.0.0.1\n"),
              std::string::npos)
        << log;
}

TEST_F(RollbackTest, TwoCrashesBeforeConfirmationRollBackAndKillsDoNot) {
    ASSERT_EQ(Offline().code, 0);
    Serve("new", "1.0.0.2");
    SignalledWhilePlaying(true, SIGSEGV);
    EXPECT_TRUE(fs::exists(Root() / ".previous" / "crash")) << "the crash handler wrote its marker";
    EXPECT_EQ(WhichSet(), "new");
    // Kills (a player closing the app) are neither failures nor confirmations.
    for (int i = 0; i < 2; ++i) {
        Child killed = SignalledWhilePlaying(false, SIGKILL);
        EXPECT_EQ(killed.signal, SIGKILL);
        EXPECT_EQ(WhichSet(), "new");
        EXPECT_TRUE(Pending());
    }
    EXPECT_EQ(Offline().code, 0) << "a clean exit changes nothing either";
    EXPECT_EQ(WhichSet(), "new");
    SignalledWhilePlaying(false, SIGSEGV);
    EXPECT_EQ(WhichSet(), "new");
    ListFetched();
    EXPECT_EQ(Online().code, 0);
    EXPECT_EQ(WhichSet(), "old");
    EXPECT_NE(LogText().find("update rollback: resource version 1.0.0.2 crashed twice before it was confirmed "
                             "(signal SIGSEGV); back to resource version 1.0.0.1"),
              std::string::npos)
        << LogText();
    EXPECT_FALSE(ListFetched());
    EXPECT_EQ(Leftovers(), "");
}

TEST_F(RollbackTest, TenSecondsOfGameOrTheScriptConfirmTheSet) {
    ASSERT_EQ(Offline().code, 0);
    Serve("new", "1.0.0.2");
    ASSERT_EQ(Online({"--seconds", "9.9"}).code, 0);
    EXPECT_TRUE(Pending()) << "not yet 10 s";
    // What is held until then: the replaced files, once each (the set itself is not copied).
    uintmax_t held = 0, replaced = 0;
    for (auto& entry : fs::directory_iterator(Root() / ".previous")) {
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        if (entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos) {
            held += entry.file_size();
            EXPECT_EQ(st.st_nlink, 1u) << entry.path();
        }
    }
    for (auto& [name, text] : sets["old"].files)
        if (sets["new"].files.count(name) && sets["new"].files[name] != text) replaced += text.size();
    EXPECT_EQ(held, replaced);
    std::printf("held until confirmation: %ju bytes for %ju bytes of replaced files (a set of %zu files)\n", held, replaced,
                sets["new"].files.size());
    ASSERT_EQ(Offline({"--seconds", "10.5"}).code, 0);
    EXPECT_FALSE(Pending());
    EXPECT_NE(LogText().find("info resource version 1.0.0.2 confirmed (the game has run 10 s)"), std::string::npos);
    EXPECT_EQ(Leftovers(), "");
    SignalledWhilePlaying(false, SIGSEGV);
    SignalledWhilePlaying(false, SIGSEGV);
    EXPECT_EQ(Offline().code, 0);
    EXPECT_EQ(WhichSet(), "new") << "a confirmed set is never rolled back";

    Serve("confirming", "1.0.0.3", "confirm");
    ASSERT_EQ(Online().code, 0);
    EXPECT_NE(LogText().find("info confirmed true"), std::string::npos);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(WhichSet(), "confirming");
    ASSERT_EQ(Online().code, 0);
    EXPECT_NE(LogText().find("info confirmed false"), std::string::npos) << "nothing waits for a confirmation";
}

TEST_F(RollbackTest, WithoutACopyToGoBackToThePackagedSetIsExtractedAgain) {
    // The old set has a folder where the new one has a file: no copy can give the folder back.
    sets["old"].files["extra/one"] = "one";
    WriteSet(dir / "content", sets["old"].files, "1.0.0.1");
    ASSERT_EQ(Offline().code, 0);
    Serve("bad", "1.0.0.2", "raise");
    sets["bad"].files["extra"] = "a file now";
    WriteSet(dir / "server_bad", sets["bad"].files, "1.0.0.2");
    server->Stop();
    server = std::make_unique<QuonApp::UpdateServer>(QuonApp::UpdateServer::Options{(dir / "server_bad").string()});
    server->Start();
    EXPECT_EQ(Online().code, 1);
    EXPECT_EQ(WhichSet(), "bad");
    EXPECT_EQ(Online().code, 0);
    EXPECT_EQ(WhichSet(), "old");
    EXPECT_NE(LogText().find("update rollback: resource version 1.0.0.2 failed to start ("), std::string::npos);
    EXPECT_NE(LogText().find("; back to the packaged resources (the update kept no copy of what it replaced)"),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("game on old"), std::string::npos);
}

TEST_F(RollbackTest, NamedCrashPointsOfTheCommitAndTheRollback) {
    ASSERT_EQ(Offline().code, 0);
    Serve("bad", "1.0.0.2", "raise");
    Snapshot("extracted");
    // The commit's last step: the journal has left the update area, the kept set is not yet
    // ".previous". The next start finishes it.
    EXPECT_EQ(Quon(true, {"--crash-at", "before-previous-set"}).code, 86);
    EXPECT_EQ(Offline().code, 1) << "the next start runs the new set";
    EXPECT_EQ(WhichSet(), "bad");
    EXPECT_EQ(PreviousIsWhole("old"), "");
    Snapshot("failed");
    for (const char* point : {"after-rollback-journal", "between-restores"}) {
        Restore("failed");
        EXPECT_EQ(Quon(false, {"--crash-at", point}).code, 86) << point;
        EXPECT_EQ(Offline().code, 0) << point;
        EXPECT_EQ(WhichSet(), "old") << point;
        EXPECT_FALSE(Pending()) << point;
        EXPECT_NE(LogText().find("back to resource version 1.0.0.1"), std::string::npos) << point;
    }
}

TEST_F(RollbackTest, KillsAtSeededRandomMomentsOfCommitConfirmationAndRollback) {
    leakCheck = false;
    ASSERT_EQ(Offline().code, 0);
    Snapshot("extracted");
    Serve("bad", "1.0.0.2", "raise");
    // Each phase: the storage it starts from, the run, and how long a whole run takes here.
    struct Phase {
        const char* name;
        const char* from;
        bool online;
        std::vector<std::string> extra;
        long total = 0;
    } phases[] = {{"commit", "extracted", true, {}},
                  {"rollback", "failed", false, {}},
                  {"confirmation", "pending", false, {"--seconds", "10.2"}}};
    Restore("extracted");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Online().code, 1);
    phases[0].total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    Snapshot("failed");
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Offline().code, 0);
    phases[1].total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(WhichSet(), "old");
    Serve("new", "1.0.0.3");
    ASSERT_EQ(Online().code, 0);
    ASSERT_EQ(WhichSet(), "new");
    Snapshot("pending");
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Offline({"--seconds", "10.2"}).code, 0);
    phases[2].total = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_FALSE(Pending());
    Serve("bad", "1.0.0.2", "raise");

    // Kills before the program has loaded cut nothing: the moments start where a run refused for
    // its options (the program loaded, nothing written) ends.
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Quon(false, {"--delta", "0"}).code, 2);
    const long boot = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();

    const unsigned seed = std::random_device{}();
    std::printf("kill seed %u (runs of %ld, %ld and %ld us, the program loads in %ld us)\n", seed, phases[0].total,
                phases[1].total, phases[2].total, boot);
    std::mt19937 random(seed);
    int kills = 0;
    for (int round = 0; round < 34; ++round) {
        for (Phase& phase : phases) {
            Restore(phase.from);
            const long at = std::uniform_int_distribution<long>(std::min(boot, phase.total - 1), phase.total)(random);
            Quon(phase.online, phase.extra, "", 0, at);
            ++kills;
            const std::string where = std::string(phase.name) + ", seed " + std::to_string(seed) + ", kill at " +
                                      std::to_string(at) + " us: ";
            // The set right after the cut may be mid-step; the next start must find one whole set
            // (and a whole kept set while one is pending). Every eighth round that start is a
            // run of the program; the others take only its first steps, here, which repair the
            // folder before anything reads it.
            const bool run = round % 8 == 0;
            const Child next = run ? Offline() : RepairAsTheNextStartWould();
            const std::string set = WhichSet();
            if (phase.name == std::string("confirmation")) {
                EXPECT_EQ(set, "new") << where;
                EXPECT_EQ(next.code, 0) << where;
                if (Pending()) {
                    EXPECT_EQ(PreviousIsWhole("old"), "") << where;
                }
            } else {
                // Cut in the commit: the old set, or the bad one failing (its copy of the old set
                // whole); cut in the rollback: the old set (the start finished it).
                EXPECT_TRUE(set == "old" || (set == "bad" && phase.name == std::string("commit"))) << where << set;
                if (set == "bad") {
                    EXPECT_EQ(PreviousIsWhole("old"), "") << where;
                }
                if (set == "old") {
                    EXPECT_FALSE(Pending()) << where;
                }
            }
            EXPECT_FALSE(fs::exists(Root() / ".update" / "journal")) << where;
        }
    }
    EXPECT_GE(kills, 100);
}

}  // namespace
