// The update screen end to end against a loopback update server.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <list>
#include <memory>
#include <thread>

#include "UpdateFixture.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "platform/host/DesktopHost.h"
#include "platform/net/HttpService.h"

using namespace QuonTest;
using Framework::CHotUpdate;

namespace {

// The ids follow the flow, and a run reports only the steps it takes: a start that extracts gives
// 1, 2, 3, a start that updates gives 1, 4, 5, and a start with nothing to do gives 1 alone. The
// tests compare the whole event list, so an extra or missing step shows.
const std::string kStart = "yomira_game_init;initname,s,启动游戏,initid,n,1";
const std::string kCopy = "yomira_game_init;initname,s,开始解压,initid,n,2";
const std::string kCopied = "yomira_game_init;initname,s,解压成功,initid,n,3";
const std::string kUpdate = "yomira_game_init;initname,s,开始热更,initid,n,4";
const std::string kUpdated = "yomira_game_init;initname,s,热更成功,initid,n,5";
const std::string kDownloadError = "Downloading file error, please check the network and try again";

// Returns a fresh set by value, so OldSet()[name] on a name it lacks gives an empty text in a
// temporary and changes nothing. The tests use this to treat a new file as a changed one. The
// count of five matters too: maxCopyNum, the number of copies and the batch test are worked out
// from it.
Files OldSet() {
    return {{"lua/luaMain.lua", "print('v1')"}, {"lua/game/a.lua", "return 1"}, {"ui_main", "bundle main v1"},
            {"ui_shop", "bundle shop v1"}, {"quon", "manifest v1"}};
}

// Packages and publishes the same set at the same version, so a plain Start() extracts and finds
// nothing to update. A test then publishes a higher version, or damages something, and restarts to
// see that one effect.
class FlowTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        WriteSet(content, OldSet(), "1.0.0.1");
        server.Publish(OldSet(), "1.0.0.1");
    }
    // A server build 1.0.0.2 that changes `changed` files (and adds one).
    Files NewSet(int changed = 2) {
        // With changed = 0 no stored file differs and only the added one is left to download, 12
        // bytes of text. With 4 there are five downloads, four changed and one new.
        Files set = OldSet();
        int n = 0;
        for (auto& [name, text] : set)
            if (n++ < changed) text += " v2";
        set["lua/game/new.lua"] = "return 'new'";
        return set;
    }
    // The names an update to `next` downloads, in list order.
    static std::vector<std::string> Changed(const Files& next) {
        // Repeats the order in which the screen counts and logs its files, so order[2] in a test
        // is the third file of the update and curHotUpdateNum is 2 while that file is still
        // missing.
        std::vector<std::string> names;
        for (auto& [name, text] : next)
            if (OldSet()[name] != text) names.push_back(name);
        return names;
    }
};

TEST_F(FlowTest, FirstStartExtractsThenSecondStartSkips) {
    CHotUpdate* hot = Start();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(events, (std::vector<std::string>{kStart, kCopy, kCopied}));
    EXPECT_EQ(hot->curState, CHotUpdate::HUS_热更完毕);
    // Counts the five files of the set; the list and the version file are copied as well but are
    // not part of the progress.
    EXPECT_EQ(hot->maxCopyNum, 5);
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1"));
    // The marker holds the app version that did the extraction, so a later app version no longer
    // matches it and extracts again.
    EXPECT_EQ(Platform::Preferences::Current().GetString("shouldCopyPersistent"), appVersion);
    EXPECT_FALSE(screen->Object().SwitchedOn());
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "本地版本号: 1.0.0.1"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "服务器版本： 1.0.0.1"));

    // The expected events below hold just this run's, so the second start is judged apart from the
    // first.
    hot = Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(events, (std::vector<std::string>{kStart})) << "no extraction events on the second start";
    EXPECT_FALSE(hot->tips->Object().SwitchedOn());
    EXPECT_TRUE(server.Fetched().empty()) << "equal versions fetch no list";
}

// Records the file system calls and the marker write in one sequence and compares their positions.
// A marker written before the sync could survive a power loss that the copied files did not, and
// the next start would then skip the extraction.
TEST_F(FlowTest, ExtractedFilesReachTheDiskBeforeTheMarkerSaysSo) {
    std::vector<std::string> calls;
    Framework::HotUpdateEnv::SetFileSystemObserver(
        [&](std::string_view call, const std::string& what) { calls.push_back(std::string(call) + " " + what); });
    // The observer writes into `calls`, a local. This object is declared after it and so is
    // destroyed first, which removes the observer before the vector goes, also when an ASSERT
    // leaves the test early.
    struct Unhook {
        ~Unhook() { Framework::HotUpdateEnv::SetFileSystemObserver(nullptr); }
    } unhook;
    Start();
    ASSERT_TRUE(GameStarted());
    const std::string marker = "preference shouldCopyPersistent=" + appVersion;
    // Index of the last call with this prefix, or -1 when there is none. A marker that was not
    // written gives -1, which fails the comparison with the sync's index instead of passing
    // unnoticed.
    auto last = [&](const std::string& prefix) {
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].starts_with(prefix)) return static_cast<long>(i);
        return -1L;
    };
    auto copies = std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("copy "); });
    // Two plus five files make seven copies.
    EXPECT_EQ(copies, 2 + static_cast<long>(OldSet().size())) << "the list, the version and every file";
    ASSERT_GE(last("sync "), 0);
    EXPECT_LT(last("copy "), last("sync ")) << "the sync comes after the last copy";
    EXPECT_LT(last("sync "), last(marker)) << "and before the marker is written";
    // Exactly one marker write makes the comparison above complete: with a second one, an earlier
    // marker could have come before the sync while the last one still came after it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), marker), 1);
}

// In the first three cases the marker still matches the app version, so the state of the stored
// files alone must bring the extraction back. In the last the files are whole and the app version
// differs. The cases share one storage, each starting from what the previous one restored; the new
// app version stays set, so it comes last.
TEST_F(FlowTest, ExtractionRunsAgainWhenTheSetIsIncompleteOrTheAppChanged) {
    Start();
    struct Case {
        const char* what;
        std::function<void(UpdateFixture&)> damage;
    } cases[] = {
        {"lua folder deleted", [](UpdateFixture& f) { fs::remove_all(f.Root() / "lua"); }},
        {"version.txt deleted", [](UpdateFixture& f) { fs::remove(f.Root() / "version.txt"); }},
        {"version.txt unreadable", [](UpdateFixture& f) { WriteText(f.Root() / "version.txt", "garbage"); }},
        {"new app version", [](UpdateFixture& f) { f.appVersion = "1.0.1"; }},
    };
    for (auto& c : cases) {
        // A file no list names. Its absence afterwards shows that extraction clears the old folder
        // rather than copying over it.
        WriteText(Root() / "stale.bin", "from an old update");
        c.damage(*this);
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        EXPECT_EQ(events, (std::vector<std::string>{kStart, kCopy, kCopied})) << c.what;
        EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1")) << c.what;
        EXPECT_FALSE(fs::exists(Root() / "stale.bin")) << c.what;
    }
}

// Steps the screen by hand and notes curCopyNum whenever it changes during extraction. With 31
// files and a step of 15 the batches are 15, 15 and 1; the test sees 15 and 30, and the last
// single file is finished by the time the state has moved on.
TEST_F(FlowTest, ThirtyOneFilesAreCopiedInBatchesOfFifteen) {
    Files set = OldSet();
    // The start value is read once, so i runs from 5 to 30 and adds 26 files to the five.
    for (int i = set.size(); i < 31; ++i) set["lua/extra/f" + std::to_string(i) + ".lua"] = "return " + std::to_string(i);
    WriteSet(content, set, "1.0.0.1");
    // Loaded here rather than through Start(), because the check below has to look at the screen
    // while the extraction is still going on.
    auto objects = Platform::LoadScene(Platform::SceneData::Parse(kTestScene));
    screen = objects.front()->FindComponent<CHotUpdate>();
    mainObject = objects.back();
    // Counts files of the set that exist on disk, whether or not the screen has reported them yet;
    // the difference to curCopyNum is the batch in flight.
    auto copiedOnDisk = [&] {
        int n = 0;
        for (auto& [name, text] : set) n += fs::exists(Root() / name);
        return n;
    };
    std::vector<int> seen;
    ASSERT_TRUE(StepUntil([&] {
        if (screen->curState == CHotUpdate::HUS_解压资源) {
            EXPECT_EQ(screen->maxCopyNum, 31);
            EXPECT_LE(copiedOnDisk() - screen->curCopyNum, screen->copyStep) << "at most one batch in flight";
            if (seen.empty() || seen.back() != screen->curCopyNum) seen.push_back(screen->curCopyNum);
        }
        // A popup ends the wait as well, so a failed extraction is reported by the next line at
        // once instead of by a time-out.
        return GameStarted() || PopupShown();
    }));
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(seen, (std::vector<int>{15, 30})) << "each frame's end reports one whole batch";
    EXPECT_TRUE(StorageMatches(set, "1.0.0.1"));
}

// No extraction succeeds inside the loop, so the marker stays empty and each restart tries again.
// The first list has five good entries before the missing one, which shows that files already
// copied do not make the set count as complete.
TEST_F(FlowTest, ABrokenPackageNeverStartsTheGameAndIsExtractedAgainNextStart) {
    struct Case {
        const char* what;
        std::string list;
    } cases[] = {
        {"missing file", ListOf(OldSet()) + "lua/missing.lua|00000000000000000000000000000000|3\n"},
        {"empty list", ""},
        {"escaping name", "../evil|00000000000000000000000000000000|3\n"},
    };
    for (auto& c : cases) {
        WriteText(content / "files.txt", c.list);
        CHotUpdate* hot = Restart();
        ASSERT_TRUE(PopupShown()) << c.what;
        EXPECT_FALSE(GameStarted()) << c.what;
        EXPECT_NE(hot->curState, CHotUpdate::HUS_解压资源) << c.what;
        EXPECT_EQ(hot->PopupMessage(), "Failed to prepare the game resources, please try again");
        EXPECT_EQ(Platform::Preferences::Current().GetString("shouldCopyPersistent"), "") << c.what;
        EXPECT_FALSE(fs::exists(dir / "evil"));
        // The event for a finished extraction must not be sent for one that failed.
        EXPECT_TRUE(std::find(events.begin(), events.end(), kCopied) == events.end());
    }
    // Repaired package: the button extracts again and the game starts.
    WriteText(content / "files.txt", ListOf(OldSet()));
    // Acts on the popup left by the last case. The list was replaced on disk after that popup
    // appeared, so the retry has to read the package again rather than go on with the list it had.
    Press();
    EXPECT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1"));
}

// The whole path of an update: the list is fetched, compared with the stored one, the differing
// files are downloaded and the commit puts them in place together with the new list and version.
TEST_F(FlowTest, FourthNumberUpdateFetchesOnlyChangedFilesAndCommits) {
    Start();
    Files next = NewSet();
    server.Publish(next, "1.0.0.2");
    server.ClearLog();
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(events, (std::vector<std::string>{kStart, kUpdate, kUpdated}));
    // The list stands first, so the loops over downloaded files below start at index 1.
    std::vector<std::string> expected = {"files.txt"};
    for (auto& [name, text] : next)
        if (OldSet()[name] != text) expected.push_back(name);
    // Transfers overlap, so the server may see them in any order; the names are logged in list order.
    std::vector<std::string> fetched = server.Fetched();
    // The first entry is left out of the sort on purpose: files.txt must really have been the
    // first request, while the rest may arrive in any order.
    std::sort(fetched.begin() + 1, fetched.end());
    std::vector<std::string> withPatches = expected;
    withPatches.push_back("patches.txt");  // asked for once stored files changed (a 404 here)
    std::sort(withPatches.begin() + 1, withPatches.end());
    EXPECT_EQ(fetched, withPatches) << "the list, then only changed or new files";
    // Keeps just the log lines that are file names of this update. Comparing the result as a whole
    // checks the order and also that no name is logged twice.
    std::vector<std::string> logged;
    for (const std::string& line : log.Messages(Platform::LogLevel::Info))
        if (std::find(expected.begin() + 1, expected.end(), line) != expected.end()) logged.push_back(line);
    EXPECT_EQ(logged, std::vector<std::string>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(server.AskedCompression(), (std::vector<std::string>{"/res/files.txt", "/res/patches.txt"}))
        << "files stored as they are sent are not asked compressed";
    // The size shown to the player is the sum of the new texts of the downloaded files; files that
    // stay as they are do not count.
    int64_t size = 0;
    for (size_t i = 1; i < expected.size(); ++i) size += next[expected[i]].size();
    EXPECT_EQ(hot->hotResSize, size);
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "热更新地址:" + server.ResUrl() + "/files.txt"));

    Restart();
    EXPECT_EQ(events, (std::vector<std::string>{kStart}));
}

TEST_F(FlowTest, VersionRuleDecidesBetweenNothingUpdateAndNewPackage) {
    Start();
    struct Case {
        std::string server;
        bool popup;
        bool listFetched = false;
    } cases[] = {{"1.0.0.0", false}, {"1.0.1.0", true}, {"0.9.99.99", false},
                 // newer build, same list: nothing to download, the version stays (fetched again next start)
                 {"1.0.0.2", false, true}, {"1.0.0.2", false, true},
                 {"2.0.0.1", true}};  // last: its popup is pressed below
    for (auto& c : cases) {
        server.Publish(OldSet(), c.server);
        server.ClearLog();
        CHotUpdate* hot = Restart();
        EXPECT_EQ(PopupShown(), c.popup) << c.server;
        EXPECT_EQ(GameStarted(), !c.popup) << c.server;
        EXPECT_EQ(server.Fetched(), c.listFetched ? std::vector<std::string>{"files.txt"} : std::vector<std::string>{})
            << c.server;
        if (c.popup) {
            EXPECT_EQ(hot->curState, CHotUpdate::HUS_检测热更新);
            EXPECT_EQ(hot->PopupMessage(), "New version is now available, please go to download");
            EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "ZKT:整包更新1...."));
        }
        // Holds in each case: neither the popup nor an update without downloads may move the
        // stored version, or the next case would start from another one.
        EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.1");
    }
    // The new-package button opens the address each time; it stays open.
    auto& app = Platform::Application::Current();
    // Two clicks must give two openings and two log lines but leave one listener: the action is
    // neither used up by a click nor added again.
    screen->popPanel_btn1->Click();
    screen->popPanel_btn1->Click();
    EXPECT_EQ(app.OpenedURLs(), (std::vector<std::string>{server.appUrl, server.appUrl}));
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(screen->popPanel_btn1->onClick.ListenerCount(), 1u);
    EXPECT_EQ(log.Count(Platform::LogLevel::Error, "ZKT:整包更新2...."), 2u);
}

TEST_F(FlowTest, NewPackagePopupWithoutAddressOpensNothing) {
    Start();
    server.appUrl = "";
    server.Publish(OldSet(), "1.1.0.0");
    Restart();
    ASSERT_TRUE(PopupShown());
    screen->popPanel_btn1->Click();
    EXPECT_TRUE(Platform::Application::Current().OpenedURLs().empty());
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "qzUpdateUrl is empty: no address to open"));
}

// The server holds a newer version, yet a platform without lines of its own in the control file
// must behave as if the versions were equal: the server version is logged as the local one and the
// address stays empty.
TEST_F(FlowTest, OtherPlatformsTakeNothingFromTheControlFile) {
    Start();
    server.Publish(NewSet(), "1.0.0.2");
    server.ClearLog();
    Platform::Engine::Reset();
    Configure();
    // Set after Configure() and before Start(), so the screen sees this platform from its first
    // frame.
    Platform::Application::Current().SetPlatform(Platform::AppPlatform::Other);
    CHotUpdate* hot = Start();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(server.Fetched().empty());
    EXPECT_EQ(hot->hotResUrl, "");
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "热更新地址:"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "服务器版本： 1.0.0.1"));
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1"));
}

TEST_F(FlowTest, IosReadsTheEvenLinesOfTheControlFile) {
    Start();
    Files next = NewSet();
    server.Publish(next, "1.0.0.2");
    server.control = "1.0.0.1\n1.0.0.2\nhttp://127.0.0.1:1/android\n" + server.ResUrl() + "\nandroid-app\nios-app\n";
    Platform::Engine::Reset();
    Configure();
    Platform::Application::Current().SetPlatform(Platform::AppPlatform::IOS);
    CHotUpdate* hot = Start();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(hot->hotResUrl, server.ResUrl());
    EXPECT_EQ(hot->qzUpdateUrl, "ios-app");
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(FlowTest, ControlFileWithCarriageReturnsStillUpdates) {
    Start();
    Files next = NewSet();
    server.Publish(next, "1.0.0.2");
    std::string base = server.ResUrl();
    server.control = "1.0.0.2\r\n1.0.0.2\r\n" + base + "\r\n" + base + "\r\n\r\n\r\n";
    // CRLF list lines too: the size field then ends with a carriage return.
    std::string list = ListOf(next);
    std::string crlf;
    // Turns each line feed into a carriage return and a line feed, so a size field reads like
    // "12\r" and still has to be taken as a number.
    for (char ch : list) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    server.list = crlf;
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_EQ(hot->hotResUrl, base);
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.2\r") << "the version is written as the server gave it";
    for (auto& [name, text] : next) EXPECT_EQ(ReadText(Root() / name), text);
    EXPECT_FALSE(fs::exists(Root() / ".update"));
}

// A control file or list that cannot be used as a whole is dropped as a whole: no popup, no
// downloads, and the game starts on the stored set. One bad line is enough, as the duplicate case
// shows, where each line taken alone is well formed.
TEST_F(FlowTest, BrokenControlFilesAndListsStartTheGameOnTheCurrentFiles) {
    Start();
    Files next = NewSet();
    // A well-formed digest, so that a case about a name or a size is refused for that and not for
    // its digest.
    const std::string md5 = Md5("x");
    struct Case {
        const char* what;
        std::string control;  // empty: the generated one
        std::string list;
    } cases[] = {
        {"control without a base address", "1.0.0.2\n", ""},
        {"control with a broken version", "1.0.x.2\n1.0.0.2\nhttp://127.0.0.1:1/res\n", ""},
        {"digest not hexadecimal", "", "lua/a.lua|" + std::string(32, 'g') + "|1\n"},
        {"negative size", "", "lua/a.lua|" + md5 + "|-1\n"},
        {"size not a number", "", "lua/a.lua|" + md5 + "|12ab\n"},
        {"two fields", "", "lua/a.lua|" + md5 + "\n"},
        {"absolute name", "", "/etc/x|" + md5 + "|1\n"},
        {"dot-dot segment", "", "lua/../../x|" + md5 + "|1\n"},
        {"empty segment", "", "lua//x|" + md5 + "|1\n"},
        {"backslash", "", "lua\\x|" + md5 + "|1\n"},
        {"drive prefix", "", "C:x|" + md5 + "|1\n"},
        {"control character", "", "lua/\tx|" + md5 + "|1\n"},
        {"update area", "", ".update/stage/x|" + md5 + "|1\n"},
        {"duplicate name", "", "lua/x|" + md5 + "|1\nlua/x|" + md5 + "|1\n"},
    };
    for (auto& c : cases) {
        server.Publish(next, "1.0.0.2");
        server.control = c.control;
        server.list = c.list;
        server.ClearLog();
        Restart();
        ASSERT_TRUE(GameStarted()) << c.what;
        // Fetched() does not count the control file itself. A broken control file therefore leaves
        // it empty, and a broken list leaves the request for that list.
        EXPECT_EQ(server.Fetched(), c.control.empty() ? std::vector<std::string>{"files.txt"} : std::vector<std::string>{})
            << c.what << ": nothing of a broken list is downloaded";
        EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1")) << c.what;
    }
}

// Moves one failing path along the flow. A failed control file or list is logged and the game
// starts on what it has; a failed file of the update stops on the popup.
TEST_F(FlowTest, EachStepLogsItsLineAtItsLevel) {
    Start();
    Files next = NewSet(1);
    server.Publish(next, "1.0.0.2");
    std::vector<std::string> changed;
    for (auto& [name, text] : next)
        if (OldSet()[name] != text) changed.push_back(name);
    // Asks for text after the prefix too, so a line with the address but without the error's own
    // text does not pass.
    auto startsWith = [&](Platform::LogLevel level, const std::string& prefix) {
        for (auto& m : log.Messages(level))
            if (m.starts_with(prefix) && m.size() > prefix.size()) return true;
        return false;
    };
    const std::string listUrl = server.ResUrl() + "/files.txt";
    // The fault below reads this variable at each request, so assigning a new path moves the
    // failure to the next step without installing another handler.
    std::string failing = "/quon/quon_yomira_gn2/update_control.txt";
    server.fault = [&](const std::string& path, httplib::Response& res) {
        // Returning false lets the server answer as usual; true means the response has been filled
        // in here.
        if (path != failing) return false;
        res.status = 500;
        return true;
    };

    log.Clear();
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(startsWith(Platform::LogLevel::Error, "request update_control.txt : "));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "服务器版本： 1.0.0.1")) << "a failed control file leaves the versions equal";

    failing = "/res/files.txt";
    log.Clear();
    Restart();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(startsWith(Platform::LogLevel::Error, listUrl + " : "));
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1"));

    failing = "/res/" + changed[0];
    log.Clear();
    Restart();
    ASSERT_TRUE(PopupShown());
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, ListOf(next))) << "the server list is logged whole";
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, changed[0]));
    bool downloadError = false;
    for (auto& m : log.Messages(Platform::LogLevel::Error)) downloadError |= m.find("500") != std::string::npos;
    EXPECT_TRUE(downloadError) << "the request's error text";

    server.fault = nullptr;
    log.Clear();
    Press();
    ASSERT_TRUE(GameStarted());
    // The first file was the one that failed, so the retry starts at the beginning of the order
    // and logs both names again after the log was cleared.
    for (auto& name : changed) EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, name)) << name;
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(FlowTest, ListAndVersionEntriesAreWrittenByTheCommitOnly) {
    Start();
    Files next = NewSet(1);
    server.Publish(next, "1.0.0.2");
    server.list = ListOf(next) + "VERSION.TXT|" + Md5("9.9.9.9") + "|7\nfiles.txt|" + Md5("x") + "|1\n";
    server.ClearLog();
    Restart();
    ASSERT_TRUE(GameStarted());
    // Only this name is checked, because files.txt is requested anyway as the list itself.
    for (auto& f : server.Fetched()) EXPECT_NE(f, "VERSION.TXT");
    EXPECT_EQ(ReadText(Root() / "version.txt"), "1.0.0.2");
    // The list is stored with its skipped entries and one more line feed at the end, not rebuilt
    // from the files that were downloaded.
    EXPECT_EQ(ReadText(Root() / "files.txt"), server.list + "\n");
}

TEST_F(FlowTest, TheThirdOfFiveDownloadsFailsAndTheButtonResumesThere) {
    Start();
    Files next = NewSet(4);  // four changed plus one new: five downloads
    server.Publish(next, "1.0.0.2");
    std::vector<std::string> order = Changed(next);
    ASSERT_EQ(order.size(), 5u);
    // Two failures: the first attempt and the first press of the button. The second press gets the
    // file, which makes three requests for order[2] below. It is atomic because the server's
    // thread counts it down.
    std::atomic<int> failures{2};
    server.fault = [&](const std::string& path, httplib::Response& res) {
        if (path == "/res/" + order[2] && failures > 0) {
            --failures;
            res.status = 500;
            return true;
        }
        return false;
    };
    server.ClearLog();
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(hot->PopupMessage(), kDownloadError);
    // order[0] and order[1] are done and the third is not counted.
    EXPECT_EQ(hot->curHotUpdateNum, 2);
    EXPECT_EQ(hot->curState, CHotUpdate::HUS_正在热更新);
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1", false)) << "nothing is in place before the commit";
    Press();  // fails again
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(hot->popPanel_btn1->onClick.ListenerCount(), 1u) << "actions do not pile up";
    Press();
    ASSERT_TRUE(GameStarted());
    // Later files may have been fetched (and aborted, or staged and reused) before the failure.
    auto fetched = server.Fetched();
    auto times = [&](const std::string& name) { return std::count(fetched.begin(), fetched.end(), name); };
    // One request for the list over all three attempts: the button goes on with the list already
    // read.
    EXPECT_EQ(times("files.txt"), 1);
    EXPECT_EQ(times(order[0]), 1);
    EXPECT_EQ(times(order[1]), 1);
    EXPECT_EQ(times(order[2]), 3);
    EXPECT_GE(times(order[3]), 1);
    EXPECT_GE(times(order[4]), 1);
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(FlowTest, FaultsOfTheServerShowTheDownloadPopup) {
    Start();
    Files next = NewSet(1);
    server.Publish(next, "1.0.0.2");
    std::string target;
    // The last match wins, so the fault hits the final file of the update, after the others had
    // their chance to arrive.
    for (auto& [name, text] : next)
        if (OldSet()[name] != text) target = "/res/" + name;
    struct Case {
        const char* what;
        std::function<bool(const std::string&, httplib::Response&)> fault;
    } cases[] = {
        {"digest mismatch", [&](const std::string& p, httplib::Response& res) {
             if (p != target) return false;
             res.set_content("tampered", "application/octet-stream");
             return true;
         }},
        {"connection dropped mid-body", [&](const std::string& p, httplib::Response& res) {
             if (p != target) return false;
             // Announces 1 MiB, sends seven bytes and then gives up, so the client sees a body
             // shorter than its declared length.
             res.set_content_provider(1 << 20, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                 if (offset > 0) return false;
                 sink.write("partial", 7);
                 return true;
             });
             return true;
         }},
        {"stalled", [&](const std::string& p, httplib::Response& res) {
             if (p != target) return false;
             // Sends 3 of 1000 bytes and then goes quiet for 2.5 seconds before cutting the
             // connection. Whether the client gives up first or meets the cut, the download has
             // failed.
             res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                 if (offset == 0) {
                     sink.write("abc", 3);
                     return true;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                 return false;
             });
             return true;
         }},
    };
    for (auto& c : cases) {
        server.fault = c.fault;
        CHotUpdate* hot = Restart();
        ASSERT_TRUE(PopupShown()) << c.what;
        EXPECT_EQ(hot->PopupMessage(), kDownloadError) << c.what;
        EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1", false)) << c.what;
        // A cut transfer keeps at most a part of the file, to be resumed; never a whole unverified one.
        std::error_code ec;
        // substr(5) takes off "/res/", which leaves the name relative to the staging folder.
        const auto kept = fs::file_size(Root() / ".update/stage" / target.substr(5), ec);
        // An error here usually means that nothing was kept, which is as good as a part shorter
        // than the file.
        EXPECT_TRUE(ec || kept < next[target.substr(5)].size()) << c.what;
    }
    server.fault = nullptr;
    Press();
    EXPECT_TRUE(GameStarted());
    // "partial" and "abc" are not how the real file begins, so if such bytes were kept, matching
    // content here shows that they did not end up in the committed file.
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(FlowTest, ARestartedUpdateReusesVerifiedStagedFiles) {
    Start();
    Files next = NewSet(4);
    server.Publish(next, "1.0.0.2");
    std::vector<std::string> order = Changed(next);
    server.fault = [&](const std::string& path, httplib::Response& res) {
        if (path != "/res/" + order[3]) return false;
        res.status = 503;
        return true;
    };
    Restart();
    ASSERT_TRUE(PopupShown());
    // The app is closed at the popup; the next start finds three staged files.
    server.fault = nullptr;
    server.ClearLog();
    log.Clear();
    Restart();
    ASSERT_TRUE(GameStarted());
    // order[4] may have been staged while order[3] failed: then it is reused, else fetched.
    bool lastReused = log.Contains(Platform::LogLevel::Info, "reused staged file " + order[4]);
    // Compared with a list sorted from its second entry on, which works because order[3] and
    // order[4] sort after patches.txt. A new file set with other names may need this list sorted
    // as well.
    std::vector<std::string> expected = {"files.txt", "patches.txt", order[3]};
    if (!lastReused) expected.push_back(order[4]);
    auto fetched = server.FetchedByThisRun();
    std::sort(fetched.begin() + 1, fetched.end());
    EXPECT_EQ(fetched, expected);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "reused staged file " + order[i]));
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

// Two phases with held requests, then a free run. The first shows that no more than the window is
// under way, the second that files arriving early are staged but not counted or logged before
// those ahead of them, and the last that these staged files are used again.
TEST_F(FlowTest, OverlappingDownloadsAreCountedInListOrderAndStopWithTheScreen) {
    Start();
    Files next = NewSet(4);
    server.Publish(next, "1.0.0.2");
    std::vector<std::string> order = Changed(next);
    ASSERT_EQ(order.size(), 5u);
    // Held files arrive only when released. The handler runs on the server's thread, so it owns
    // what it reads; each phase has its own flag, so a handler of the last one always gets out.
    std::vector<std::shared_ptr<std::atomic<bool>>> releases;
    auto arrived = std::make_shared<std::atomic<int>>(0);
    struct ReleaseAll {
        // A reference, so flags added by later calls of hold() are released too. The object is
        // declared after the vector and is destroyed before it.
        std::vector<std::shared_ptr<std::atomic<bool>>>& flags;
        ~ReleaseAll() {
            for (auto& f : flags) *f = true;  // never leave the server's threads waiting
        }
    } releaseAtEnd{releases};
    // Prepares a phase: a new flag, the counter back at zero, a handler that keeps the requests
    // `held` picks, and a freshly loaded screen that has not been stepped yet. The caller steps
    // it, so the test can look at the moments in between.
    auto hold = [&](std::function<bool(const std::string&)> held) {
        auto release = std::make_shared<std::atomic<bool>>(false);
        releases.push_back(release);
        *arrived = 0;
        server.fault = [release, arrived, held](const std::string& path, httplib::Response&) {
            // The lists pass at once and are not counted; `arrived` is the number of requests for
            // files alone.
            if (!path.starts_with("/res/") || path == "/res/files.txt" || path == "/res/patches.txt") return false;
            ++*arrived;
            // An upper bound of ten seconds, so a server thread gets out even if its flag is not
            // set.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (held(path) && !*release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
        };
        server.ClearLog();
        Platform::Engine::Reset();
        Configure();
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(kTestScene));
        screen = objects.front()->FindComponent<CHotUpdate>();
        mainObject = objects.back();
    };
    // Every file held, with more files than places: a window's worth is under way, the rest wait.
    const int window = CHotUpdate::kDownloadsInFlight;
    Files many = next;
    // Together with the five of `next` this makes window + 5 downloads, so five have to wait while
    // the window is full.
    for (int i = 0; i < window; ++i) many["lua/extra/" + std::to_string(i) + ".lua"] = "return " + std::to_string(i);
    server.Publish(many, "1.0.0.2");
    hold([](const std::string&) { return true; });
    ASSERT_TRUE(StepUntil([&] { return *arrived == window; }));
    // Ten more frames in which a further request could start; without them the count would be read
    // at the moment it first reached the window.
    for (int frame = 0; frame < 10; ++frame) Platform::Engine::Current().Step(1.0f / 60.0f);
    EXPECT_EQ(*arrived, window) << "no more than the window in flight";
    screen->Object().SetSwitchedOn(false);  // stops the task: the transfers are aborted
    EXPECT_EQ(Platform::HttpService::Current().InFlight(), 0u);
    *releases.back() = true;
    server.Publish(next, "1.0.0.2");

    // Only the first held: the others arrive and are staged, but count only after the first.
    hold([held = "/res/" + order[0]](const std::string& path) { return path == held; });
    const fs::path stage = Root() / ".update/stage";
    // Compares the whole text, so a file that is still being written does not count as staged.
    auto staged = [&](int i) { return ReadText(stage / order[i]) == next[order[i]]; };
    ASSERT_TRUE(StepUntil([&] { return staged(1) && staged(2) && staged(3) && staged(4); }));
    for (int frame = 0; frame < 10; ++frame) Platform::Engine::Current().Step(1.0f / 60.0f);
    EXPECT_EQ(screen->curHotUpdateNum, 0) << "later files count only after the first";
    EXPECT_FALSE(log.Contains(Platform::LogLevel::Info, order[1])) << "names are logged in list order as they are reached";
    screen->Object().SetSwitchedOn(false);  // the first transfer is aborted
    EXPECT_EQ(Platform::HttpService::Current().InFlight(), 0u);
    // The held file had received nothing, so the aborted transfer leaves no entry for it.
    EXPECT_FALSE(fs::exists(stage / order[0]));
    *releases.back() = true;

    server.fault = nullptr;
    server.ClearLog();
    log.Clear();
    Restart();
    ASSERT_TRUE(GameStarted());
    // Compared unsorted: the patch list is asked for before the first file, and of the five files
    // the one that was held is the only one fetched.
    EXPECT_EQ(server.FetchedByThisRun(), (std::vector<std::string>{"files.txt", "patches.txt", order[0]}));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "reused staged file " + order[i]));
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

TEST_F(FlowTest, AFileThatCannotBeStoredIsAFailedDownload) {
    Start();
    Files next = NewSet(0);  // only lua/game/new.lua is new
    server.Publish(next, "1.0.0.2");
    // A plain file where the staging area needs its folder.
    WriteText(Root() / ".update/stage", "in the way");
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(hot->PopupMessage(), kDownloadError);
    EXPECT_EQ(hot->curHotUpdateNum, 0);
    fs::remove(Root() / ".update/stage");
    Press();
    EXPECT_TRUE(GameStarted());
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

// Downloads and commit fail separately. Here the files are complete, so the button has to repeat
// the commit from the staged files.
TEST_F(FlowTest, AFailedCommitShowsThePopupWhoseButtonCommitsAgain) {
    Start();
    Files next = NewSet(1);
    server.Publish(next, "1.0.0.2");
    // A folder where the commit writes the new list into the update area: the commit fails.
    fs::create_directories(Root() / ".update/files.txt/blocker");
    CHotUpdate* hot = Restart();
    ASSERT_TRUE(PopupShown());
    // Shows that the failure came after the last download and not during one.
    EXPECT_EQ(hot->curHotUpdateNum, hot->maxHotUpdateNum);
    EXPECT_NE(ReadText(Root() / "version.txt"), "1.0.0.2");
    fs::remove_all(Root() / ".update/files.txt");
    server.ClearLog();
    Press();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(server.Fetched().empty()) << "the retry commits, it does not download again";
    EXPECT_TRUE(StorageMatches(next, "1.0.0.2"));
}

// The answer must be exactly "1"; with a line feed after it the flag is off. The second start also
// shows that the flag, which is shared by the whole program, is set back and not left over from
// the first.
TEST_F(FlowTest, ReviewFlagFromTheServer) {
    server.reviews["1.0.0.txt"] = "1";
    Start();
    EXPECT_TRUE(Framework::CAppConst::REVIEW_STATE);
    server.reviews["1.0.0.txt"] = "1\n";
    Restart();
    EXPECT_FALSE(Framework::CAppConst::REVIEW_STATE);
}

TEST_F(FlowTest, ScreenTextsAndBar) {
    CHotUpdate* hot = Start();
    // A finished flow switches the screen off, and it has to be on again for its frames to refresh
    // the text from the fields set here.
    hot->Object().SetSwitchedOn(true);
    hot->curState = CHotUpdate::HUS_解压资源;
    hot->curCopyNum = 45;
    hot->maxCopyNum = 120;
    Platform::Engine::Current().Step(0.016f);
    EXPECT_EQ(hot->progressTxt->GetText(), "Decompression(45/120)");

    hot->curState = CHotUpdate::HUS_正在热更新;
    hot->hotResSize = 3145728;
    hot->maxHotUpdateNum = 5;
    hot->curHotUpdateNum = 2;
    hot->progressBar->SetRange(0, 5);
    hot->progressBar->SetValue(2);
    Platform::Engine::Current().Step(0.016f);
    // 3145728 bytes are 3.00M, and two of five files done make 3.00 * 2 / 5 = 1.20M.
    EXPECT_EQ(hot->progressTxt->GetText(), "Update(1.20M/3.00M)");
    // However long the frame, the bar stops at the stored files.
    Platform::Engine::Current().Step(10.0f);
    EXPECT_EQ(hot->progressBar->Value(), 2.0f);
    Platform::NumberFormat::Set("de_DE.UTF-8");
    hot->hotResSize = int64_t{1500} * 1024 * 1024;
    Platform::Engine::Current().Step(0.016f);
    // German format writes a comma before the decimals and a dot between thousands: 1500 * 2 / 5 =
    // 600,00. A machine without this locale reports another name, and the check is left out.
    if (Platform::NumberFormat::Name() == "de_DE.UTF-8") {
        EXPECT_EQ(hot->progressTxt->GetText(), "Update(600,00M/1.500,00M)");
    }
}

TEST_F(FlowTest, IpadModelsFitHeight) {
    for (const char* model : {"iPad13,4", "my IPAD", "Pixel 7"}) {
        Platform::Engine::Reset();
        Configure();
        Platform::Application::Current().SetDeviceModel(model);
        Start();
        float expected = std::string(model) == "Pixel 7" ? 0.5f : 1.0f;
        EXPECT_EQ(screen->canvasScaler->MatchWidthOrHeight(), expected) << model;
    }
}

}  // namespace

namespace {

// There is no Reset() or Configure() before Start(), as that could bring back the host class just
// cleared. The events stay empty because the calls fail, and the game must start all the same.
TEST_F(FlowTest, AFailingStatisticsCallIsLoggedAndTheFlowGoesOn) {
    Platform::NativeHost::Current().Desktop().Clear();  // no CYomiraEventSDK on this host
    Start();
    EXPECT_TRUE(GameStarted());
    EXPECT_TRUE(events.empty());
    bool logged = false;
    for (auto& m : log.Messages(Platform::LogLevel::Error)) logged |= m.starts_with("CYomiraStatisticsSDK.CustomEvent failed: ");
    EXPECT_TRUE(logged);
}

TEST_F(FlowTest, AndroidReadsThePackagedContentFromThePackageArchive) {
    // An app package: the packaged set under assets/ of a zip.
    std::string apk = (dir / "app.apk").string();
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // A list, because adding to it leaves the earlier strings where they are. A growing vector
    // could move them, and short texts stored inside the string object would then leave the
    // archive with stale pointers.
    std::list<std::string> keep;  // the archive reads the buffers at close
    for (auto& entry : fs::recursive_directory_iterator(content)) {
        if (!entry.is_regular_file()) continue;
        keep.push_back(ReadText(entry.path()));
        std::string name = "assets/" + fs::relative(entry.path(), content).generic_string();
        // The last argument of zip_source_buffer is 0, so libzip does not free the buffer; it
        // stays with `keep`. The entry name uses forward slashes on any system, as in
        // assets/lua/luaMain.lua.
        zip_file_add(z, name.c_str(), zip_source_buffer(z, keep.back().data(), keep.back().size(), 0), ZIP_FL_OVERWRITE);
    }
    ASSERT_EQ(zip_close(z), 0);
    // With the folder gone, the archive is the one place the packaged set can still come from.
    fs::remove_all(content);
    Platform::Engine::Reset();
    Configure();
    Platform::Application::Current().SetPlatform(Platform::AppPlatform::Android);
    Platform::Application::Current().SetDataPath(apk);
    ASSERT_TRUE(Framework::CAppConst::AppContentPath().starts_with("jar:file://"));
    Start();
    ASSERT_TRUE(GameStarted()) << (PopupShown() ? screen->PopupMessage() : "");
    EXPECT_TRUE(StorageMatches(OldSet(), "1.0.0.1"));
    EXPECT_EQ(events, (std::vector<std::string>{kStart, kCopy, kCopied}));
}

}  // namespace
