#include <gtest/gtest.h>
#include <httplib.h>
#include <algorithm>
#include <cctype>
#include <vector>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec/Codec.h"
#include "platform/render/PngFile.h"

// POSIX leaves this declaration to the program. The load test hands it to posix_spawnp so that its
// children inherit the environment, PATH included.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What a finished child left behind. A code of -1 means that it did not end by a normal exit, so
// it can't be mistaken for one of the exit codes from 0 to 255.
struct Result {
    int code = -1;
    std::string out;
};

// stdout, and stderr too when asked.
Result Quon(const std::string& args, bool withStderr = false, const std::string& environment = "") {
    Result r;
    // The environment text comes first so that the shell reads "NAME=value " as an assignment for
    // this command; the caller supplies the closing space. Nothing is quoted, so a space or a
    // shell character in an argument or a path is taken by the shell.
    std::string command = environment + std::string(QUON_PROGRAM) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    // The pipe is read to its end before pclose. A child that prints more than the pipe holds
    // would otherwise block, or be cut off when the pipe closes. Appending by length keeps zero
    // bytes too.
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    // pclose waits for the shell and gives a wait status, not an exit code: an exit with 2 arrives
    // on Linux as 512, and WEXITSTATUS turns it back into 2.
    int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Googletest makes a new fixture object for each test, so the content is written afresh before
// every one of them and a test may overwrite it freely.
class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Tests within one process use the same path one after another, which works because
        // TearDown empties it.
        dir = fs::temp_directory_path() / ("quon_run_test_" + std::to_string(::getpid()));
        fs::create_directories(dir / "content" / "lua");
        // The smallest packaged resource set: a script main table, its list and a version. The
        // update server is unreachable (port 1), so the app starts on the packaged set.
        const std::string lua = "luaMain = {}\nfunction luaMain:init() end\nfunction luaMain:onUpdate() end\n"
                                "function luaMain:onCoUpdate() end\nfunction luaMain:onFixedUpdate() end\n"
                                "function luaMain:onLateUpdate() end\n";
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a child process can read it.
        std::ofstream(dir / "content" / "lua" / "luaMain.lua") << lua;
        // A list line has the path, a digest field and the size in bytes, split by bars. The size
        // is taken from the text itself, so the two agree when the script above changes.
        std::ofstream(dir / "content" / "files.txt") << "lua/luaMain.lua|00000000000000000000000000000000|" << lua.size() << "\n";
        std::ofstream(dir / "content" / "version.txt") << "1.0.0.1";
    }
    // quon run on that content, with the storage inside the test's folder.
    Result Run(const std::string& args) {
        // The caller's arguments come last. The storage folder outlives the call, so a second Run
        // in the same test finds the set the first one stored; a test that needs a new start
        // removes the folder first.
        return Quon("run --content " + (dir / "content").string() + " --storage " + (dir / "storage").string() +
                    " --server http://127.0.0.1:1 " + args);
    }
    // Runs after a failed ASSERT in the test body as well, so a broken test leaves no folder for
    // the next one to trip over.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Three outcomes are told apart: 0 for a run that went through, 2 for options that are refused,
// and 1 for well-formed options whose log or input file can't be opened.
TEST_F(RunCommandTest, ExitCodesFollowTheOptions) {
    EXPECT_EQ(Run("--frames 5").code, 0);
    EXPECT_EQ(Run("--seconds 0.5 --delta 0.1").code, 0);
    // Either option is accepted alone, as the two lines above show, but both set the length of the
    // run and so they can't be combined.
    EXPECT_EQ(Run("--frames 5 --seconds 1").code, 2);
    EXPECT_EQ(Run("--frames -1").code, 2);
    EXPECT_EQ(Run("--delta 0").code, 2);
    EXPECT_EQ(Run("--frames 1 --log " + (dir / "missing" / "log.txt").string()).code, 1);
    EXPECT_EQ(Run("--frames 1 --input " + (dir / "none.txt").string()).code, 1);
    // The highest TCP port is 65535, so this number fails on its range though it parses as a
    // number.
    EXPECT_EQ(Quon("serve " + (dir / "content").string() + " --port 99999").code, 2) << "a port out of range";
    EXPECT_EQ(Quon("serve " + (dir / "content").string() + " --port -1").code, 2);
    auto help = Quon("run --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

// Goes through Quon rather than Run, because Run would put its own content, storage and server in
// front of the bad value under test.
TEST_F(RunCommandTest, BadArgumentsAreRefusedBeforeTheRunWithOneLineEach) {
    std::ofstream(dir / "afile") << "x";
    fs::create_directories(dir / "empty");
    const std::string content = (dir / "content").string();
    struct Case {
        std::string args, line;
    };
    // Each row pairs a whole command line with a piece of the message it must cause. Apart from
    // the one bad argument the rows are well formed, so the message can't come from some other
    // mistake.
    const Case cases[] = {
        {"run --frames 1 --content " + (dir / "missing").string(), "does not exist"},
        {"run --frames 1 --content " + (dir / "empty").string(), "is not a resource set; run quon pack first"},
        {"run --frames 1 --content " + content + " --storage " + (dir / "afile").string(), "is a file, not a folder"},
        {"run --frames 1 --content " + content + " --server ftp://127.0.0.1", "is not an http or https address"},
        {"run --frames abc --content " + content, "--frames: expects a whole number of frames, not \"abc\""},
        {"runn --frames 1", "quon: unknown command \"runn\" (commands: run, "},
    };
    for (const Case& c : cases) {
        // The messages go to stderr, which Quon drops unless asked to merge it into the output.
        auto r = Quon(c.args, true);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_FALSE(fs::exists(dir / "afile.d")) << "nothing written";
    }
    auto version = Quon("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.starts_with("quon ")) << version.out;
}

TEST_F(RunCommandTest, EachContentHasItsOwnDefaultStorageAndFreshStartsOver) {
    // The default storage folder lives under XDG_DATA_HOME, one folder per content path.
    const std::string env = "XDG_DATA_HOME=" + (dir / "xdg").string() + " ";
    // The copy has the same files under another path, so a second storage folder can only come
    // from the path and not from a difference in content.
    fs::copy(dir / "content", dir / "other", fs::copy_options::recursive);
    // Leaves out --storage so that the program has to pick its default folder, and passes the
    // variable that moves this default into the test's folder instead of the user's home.
    auto run = [&](const std::string& content, const std::string& extra = "") {
        return Quon("run --frames 1 --server http://127.0.0.1:1 --content " + (dir / content).string() + extra, false, env);
    };
    ASSERT_EQ(run("content").code, 0);
    ASSERT_EQ(run("other").code, 0);
    std::vector<std::string> folders;
    for (auto& entry : fs::directory_iterator(dir / "xdg" / "quon")) folders.push_back(entry.path().filename().string());
    // A directory iterator promises no order. Once sorted, "content-" stands before "other-", and
    // the index 0 used below is the folder of the first content.
    std::sort(folders.begin(), folders.end());
    // An ASSERT, since the lines after it index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(folders[0].starts_with("content-") && folders[1].starts_with("other-")) << folders[0] << " " << folders[1];

    // Packed again with a newer version: the stored set was extracted for this app version, so
    // it stays, with a warning; --fresh extracts the new one.
    std::ofstream(dir / "content" / "version.txt") << "1.0.0.5";
    // This run must still use the stored 1.0.0.1. The next one, with --fresh, must replace it,
    // which is why the warning is expected here and has to be gone there.
    auto again = run("content");
    EXPECT_NE(again.out.find("warning the packaged resources are newer than the stored ones"), std::string::npos) << again.out;
    auto fresh = run("content", " --fresh");
    EXPECT_EQ(fresh.out.find("packaged resources are newer"), std::string::npos) << fresh.out;
    std::stringstream stored;
    // The warning's absence alone would not prove an extraction, so the version is also read back
    // from the storage folder itself.
    stored << std::ifstream(dir / "xdg" / "quon" / folders[0] / "quon" / "version.txt").rdbuf();
    EXPECT_EQ(stored.str(), "1.0.0.5");
}

TEST_F(RunCommandTest, LogLevelFiltersAndLogFramesNumbersThePrintedLines) {
    auto all = Run("--frames 2");
    auto errors = Run("--frames 2 --log-level error");
    EXPECT_NE(all.out.find("\ninfo "), std::string::npos);
    EXPECT_EQ(errors.out.find("\ninfo "), std::string::npos) << errors.out;
    EXPECT_EQ(errors.out.find("\nwarning "), std::string::npos) << errors.out;
    auto framed = Run("--frames 2 --log-frames --log-level warning");
    std::istringstream lines(framed.out);
    std::string line;
    int logLines = 0;
    while (std::getline(lines, line)) {
        if (line.find(" update screen: ") != std::string::npos || line.find(" input: ") != std::string::npos) continue;
        ++logLines;
        const bool warningOrError = line.find(" warning ") != std::string::npos || line.find(" error ") != std::string::npos;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])) && warningOrError) << line;
    }
    EXPECT_GT(logLines, 0) << framed.out;
}

// A source tree with one broken file: the pack names the file and the reason and writes nothing.
TEST_F(RunCommandTest, PackRefusesBrokenInputBeforeWritingAnything) {
    auto write = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    };
    const std::string page = R"({"objects": [{"name": "Page", "components": [{"type": "Text", "text": "hi"}]}]})";
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"lua/broken.lua", "local x = = 1", "lua/broken.lua: does not compile: "},
        {"bundles/ui/page.template", "{\"objects\": [", "bundles/ui/page.template: "},
        {"bundles/ui/page.template", R"({"objects": [{"name": "P", "components": [{"type": "NoSuchType"}]}]})",
         "NoSuchType"},
        {"bundles/ui/page.template", R"({"objects": [{"name": "P", "components": [{"type": "Button", "targetGraphic": {"ref": "nowhere"}}]}]})",
         "nowhere"},
        {"bundles/ui/page.template", [] {
             std::string deep = R"({"objects": [)";
             for (int i = 0; i < 50000; ++i) deep += R"({"children": [)";
             for (int i = 0; i < 50000; ++i) deep += "]}";
             return deep + "]}";
         }(), "(scene data nests objects deeper than 256 levels)"},
        {"bundles/ui/strings.json", "{\"a\": ", "bundles/ui/strings.json: is not valid JSON"},
        {"bundles/sound_x/x.wav", "RIFF not really a wave", "bundles/sound_x/x.wav: "},
        {"bundles/ui/icon.png", "\x89PNG\r\n\x1a\n broken", "bundles/ui/icon.png: "},
    };
    for (const Case& c : cases) {
        const fs::path src = dir / "src", out = dir / "out";
        fs::remove_all(src);
        fs::remove_all(out);
        write(src / "version.txt", "1.0.0.1");
        write(src / "lua" / "luaMain.lua", "luaMain = {}");
        write(src / "bundles" / "ui" / "good.template", page);
        write(src / c.file, c.text);
        auto r = Quon("pack " + src.string() + " " + out.string(), true);
        EXPECT_EQ(r.code, 1) << c.file << "\n" << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.file << "\n" << r.out;
        EXPECT_FALSE(fs::exists(out / "files.txt")) << c.file;
    }
}

// OUT is an earlier pack's (its stale files go), never a stranger's folder nor inside SRC's input.
TEST_F(RunCommandTest, PackKeepsItsOutputToItself) {
    const fs::path src = dir / "content";  // the fixture's set doubles as a source tree
    const fs::path out = dir / "out";
    // This script is not in the fixture's files.txt, yet it must reach the output: the pack goes
    // by the files in the tree, not by an old list found there.
    std::ofstream(src / "lua" / "extra.lua") << "return 1";
    ASSERT_EQ(Quon("pack " + src.string() + " " + out.string()).code, 0);
    ASSERT_TRUE(fs::exists(out / "lua" / "extra.lua"));
    fs::remove(src / "lua" / "extra.lua");
    // The output folder is not empty now, but it holds an earlier pack, so it is accepted. The
    // stranger's folder below is refused for lacking just that.
    ASSERT_EQ(Quon("pack " + src.string() + " " + out.string()).code, 0);
    EXPECT_FALSE(fs::exists(out / "lua" / "extra.lua")) << "a file of the earlier pack that the new one lacks";

    fs::create_directories(dir / "stranger");
    std::ofstream(dir / "stranger" / "notes.txt") << "mine";
    auto stranger = Quon("pack " + src.string() + " " + (dir / "stranger").string(), true);
    EXPECT_EQ(stranger.code, 1);
    EXPECT_NE(stranger.out.find("is not empty and holds no earlier pack"), std::string::npos) << stranger.out;
    EXPECT_TRUE(fs::exists(dir / "stranger" / "notes.txt"));
    auto inside = Quon("pack " + src.string() + " " + (src / "lua" / "out").string(), true);
    EXPECT_EQ(inside.code, 1);
    EXPECT_NE(inside.out.find("the pack would read its own output"), std::string::npos) << inside.out;
    // The refusal has to come before the folder is made, or the source tree would keep a stray
    // folder.
    EXPECT_FALSE(fs::exists(src / "lua" / "out"));
}

// The script surface document is the program's own account of its bindings, so it cannot drift.
TEST_F(RunCommandTest, TheScriptApiDocumentIsWhatTheProgramPrints) {
    auto r = Quon("script-api");
    ASSERT_EQ(r.code, 0);
    std::stringstream doc;
    doc << std::ifstream(fs::path(QUON_SOURCE_DIR) / "docs" / "script-api.md").rdbuf();
    EXPECT_TRUE(doc.str() == r.out) << "docs/script-api.md is out of date: run make script-api";
    for (const char* member : {"| `CUtility.Md5` | static function | `(string) -> string` |", "| `:RegisterEvent` | method |",
                               "| `localPosition` | property | `Vector3` |", "## Where quon differs on purpose",
                               "(`Pelmo  ListenCallBack : <12 chars>`", "moves the content's anchored x to −p, not p"})
        EXPECT_NE(r.out.find(member), std::string::npos) << member;
}

TEST_F(RunCommandTest, ARunTracedWritesItsFramesPhasesAndScriptCalls) {
    const fs::path trace = dir / "run.json";
    ASSERT_EQ(Run("--frames 20 --trace " + trace.string()).code, 0);
    std::stringstream text;
    text << std::ifstream(trace).rdbuf();
    for (const char* slice : {"\"name\": \"frame\"", "\"name\": \"Update\"", "\"name\": \"onUpdate\"",
                              "\"name\": \"init\"", "\"name\": \"require luaMain\"",
                              "\"name\": \"http\"", "\"name\": \"live objects\"", "\"name\": \"Lua heap KiB\"",
                              "\"thread_name\""})
        EXPECT_NE(text.str().find(slice), std::string::npos) << slice;
    EXPECT_EQ(text.str().find("?"), std::string::npos) << "no address with its query";
    EXPECT_EQ(Run("--frames 1 --trace " + (dir / "missing" / "t.json").string()).code, 2);
}

TEST_F(RunCommandTest, AnInputTimelineRunsAndTheLogFileMatchesStdout) {
    // A good timeline runs; a malformed line fails the run with its reason.
    std::ofstream(dir / "input.txt") << "2 down 10 10\n3 up 10 10\n";
    auto log = dir / "run.log";
    auto r = Run("--frames 10 --input " + (dir / "input.txt").string() + " --log " + log.string());
    EXPECT_EQ(r.code, 0);
    std::stringstream file;
    file << std::ifstream(log).rdbuf();
    // One stream: the update screen's lines (one per state) are in the file too.
    EXPECT_EQ(file.str(), r.out);
    std::string line;
    std::istringstream screen(r.out);
    while (std::getline(screen, line)) EXPECT_FALSE(line.ends_with(" ")) << "stray trailing space: \"" << line << "\"";
    EXPECT_NE(r.out.find("update screen: HUS_None\n"), std::string::npos);
    EXPECT_NE(r.out.find("update screen: HUS_热更完毕 Finished Hotupdate"), std::string::npos);
    // A malformed line is a bad option (exit 2), named on stderr.
    std::ofstream(dir / "bad.txt") << "2 down 10 10\n2 press 10 10\n";
    auto bad = Quon("run --frames 1 --content " + (dir / "content").string() + " --input " + (dir / "bad.txt").string(),
                    true);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("input timeline line 2 \"2 press 10 10\""), std::string::npos) << bad.out;
}

TEST_F(RunCommandTest, AnUnpacedGameKeepsItsClockBehindTheWallWhileATransferRuns) {
    // The server takes a second before its first byte. Unpaced frames would pass the server-time
    // stall limit (2 game seconds of flat progress) in a few milliseconds; held to the wall
    // clock while the request is in flight, the game gets the answer.
    httplib::Server server;
    server.Post("/time", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        res.set_content("1767225600", "text/plain");
    });
    // Binding comes before the thread starts because the system picks the port, and its number has
    // to go into the script below.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string lua =
        "luaMain = {}\nfunction luaMain:init()\n"
        "  CTorvaneServerSDK.InitSDK(self, function() end)\n"
        "  CUtility.GetServerTime('http://127.0.0.1:" + std::to_string(port) + "/time', '{}', {},\n"
        "    function(text) print('server time [' .. text .. '] at frame ' .. Time.frameCount) end)\nend\n"
        "function luaMain:onUpdate() end\nfunction luaMain:onCoUpdate() end\n"
        "function luaMain:onFixedUpdate() end\nfunction luaMain:onLateUpdate() end\n";
    std::ofstream(dir / "content" / "lua" / "luaMain.lua") << lua;
    // The script has replaced the fixture's, so its list line is written again with the new size.
    std::ofstream(dir / "content" / "files.txt") << "lua/luaMain.lua|00000000000000000000000000000000|" << lua.size() << "\n";
    auto r = Run("--frames 240");
    // listen_after_bind blocks its thread until stop is called, so stop must come before join. No
    // ASSERT may stand between the thread's start and the join: an early return would destroy a
    // running thread and end the whole test program.
    server.stop();
    serving.join();
    EXPECT_EQ(r.code, 0) << r.out;
    // The text in brackets is what the handler sent, so the answer travelled the whole way to the
    // script's callback. The frame number is left open, as it depends on the machine.
    EXPECT_NE(r.out.find("info server time [1767225600] at frame "), std::string::npos) << r.out;
}

TEST_F(RunCommandTest, TheHostIsTheDesktopStandInOrJavaClassesInAVm) {
    // A game that shows an ad at start and prints what the host answers.
    const std::string lua =
        "luaMain = {}\nfunction luaMain:init()\n"
        "  CYomiraAdSDK.InitSDK(self, function(t, text) print('ad answered: ' .. text) end)\n"
        "  CYomiraAdSDK.ShowAd()\n"
        "  print('notch ' .. CNativeBridgeSDK.GetPhoneTopHeight())\nend\n"
        "function luaMain:onUpdate() end\nfunction luaMain:onCoUpdate() end\n"
        "function luaMain:onFixedUpdate() end\nfunction luaMain:onLateUpdate() end\n";
    std::ofstream(dir / "content" / "lua" / "luaMain.lua") << lua;
    std::ofstream(dir / "content" / "files.txt") << "lua/luaMain.lua|00000000000000000000000000000000|" << lua.size() << "\n";

    auto desktop = Run("--frames 3");
    EXPECT_EQ(desktop.code, 0) << desktop.out;
    // The two lines are matched as one piece, which also fixes their order: the script calls
    // ShowAd first and asks for the height next. The desktop host answers 0, the Java one below
    // 88, so the number tells which host replied.
    EXPECT_NE(desktop.out.find("info host MainActivity.ShowAd\ninfo notch 0\n"), std::string::npos) << desktop.out;
    EXPECT_NE(desktop.out.find("info ad answered: adFinished|desktop"), std::string::npos) << desktop.out;

    // The Java host answers from its own thread 20 ms later: two seconds of real-time frames
    // leave a loaded machine room.
    auto jvm = Run("--realtime --frames 120 --host jvm --host-package quon.testhost --host-classpath " QUON_TEST_HOST_CLASSES);
    EXPECT_EQ(jvm.code, 0) << jvm.out;
    EXPECT_NE(jvm.out.find("info notch 88"), std::string::npos) << jvm.out;
    EXPECT_NE(jvm.out.find("info ad answered: adClosed|reward=1"), std::string::npos) << jvm.out;

    // The same host without a class path: the options are well formed, so the run fails with 1 and
    // not 2.
    EXPECT_EQ(Run("--frames 1 --host jvm").code, 1) << "the VM needs its class path";
}

TEST_F(RunCommandTest, ScreenshotsAreWrittenAtTheirFramesAndRefusedWhenTheyCannotBe) {
    const fs::path first = dir / "first.png", later = dir / "later.png";
    auto r = Quon("run --content " + (dir / "content").string() + " --storage " + (dir / "storage").string() +
                      " --server http://127.0.0.1:1 --frames 3 --screen 90x160 --screenshot 2:" + first.string() +
                      " --screenshot 4:" + later.string(),
                  true);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("info screenshot of frame 2: " + first.string() + "\n"), std::string::npos) << r.out;
    const Platform::PixelRegion image = Platform::ReadPng(first.string());
    EXPECT_EQ(image.width, 90);
    EXPECT_EQ(image.height, 160);
    ASSERT_FALSE(image.Empty());
    const Platform::Rgba8 centre = image.At(45, 80);  // the update screen's background
    EXPECT_NEAR(centre.r, 18, 3);
    EXPECT_NEAR(centre.g, 23, 3);
    EXPECT_NEAR(centre.b, 41, 3);
    EXPECT_TRUE(fs::exists(later)) << "frame 4 comes before the game's third frame";

    fs::remove_all(dir / "storage");
    const std::string unwritable = (dir / "missing" / "shot.png").string();
    auto refused = Run("--frames 1 --screenshot 1:" + unwritable);
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(Run("--frames 1 --screenshot 0:" + first.string()).code, 2) << "frames count from 1";
    EXPECT_EQ(Run("--frames 1 --screenshot shot.png").code, 2);
    EXPECT_EQ(Run("--frames 1 --screen 720").code, 2);
    EXPECT_FALSE(fs::exists(dir / "storage")) << "refused before the run";
}

TEST_F(RunCommandTest, WithoutADisplayARunThatDrawsNothingGoesOnAndScreenshotsFail) {
    // No EGL vendor library: no display can be opened.
    const std::string noDisplay = "__EGL_VENDOR_LIBRARY_FILENAMES=" + (dir / "none.json").string() + " ";
    const std::string run = "run --content " + (dir / "content").string() + " --storage " + (dir / "storage").string() +
                            " --server http://127.0.0.1:1 --frames 2";
    // Quon() puts the program first: a no-op run of it, then the one under test.
    auto plain = Quon("--help >/dev/null; " + noDisplay + QUON_PROGRAM " " + run, true);
    EXPECT_EQ(plain.code, 0) << plain.out;
    auto shots = Quon("--help >/dev/null; " + noDisplay + QUON_PROGRAM " " + run + " --screenshot 1:" +
                          (dir / "shot.png").string(),
                      true);
    EXPECT_EQ(shots.code, 1) << shots.out;
    EXPECT_NE(shots.out.find("quon run: cannot take screenshots: no EGL display"), std::string::npos) << shots.out;
}

// The GL loader keeps the message of a driver it failed to open (glibc's dlerror buffer): a
// sanitizer build's leak check at exit is not to count it.
TEST_F(RunCommandTest, ADriverTheGlLoaderCannotOpenLeavesNoLeakReport) {
    auto r = Quon("run --content " + (dir / "content").string() + " --storage " + (dir / "storage").string() +
                      " --server http://127.0.0.1:1 --frames 2 --screenshot 1:" + (dir / "shot.png").string(),
                  true, "LIBGL_DRIVERS_PATH=" + (dir / "no-drivers").string() + " ");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("quon run: cannot take screenshots: no EGL display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;
}

TEST_F(RunCommandTest, TheDemoRunsTheWholeFlowAndNamesItsAudio) {
    auto r = Quon("demo --work " + (dir / "demo").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("result           : the whole flow ran"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("milestones       : the main page opened, entered, exited and was unloaded; every music_ and "
                         "sound_ bundle played"),
              std::string::npos)
        << r.out;
    const fs::path wav = dir / "demo" / "demo.wav";
    EXPECT_NE(r.out.find("audio            : " + wav.string() + " ("), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(wav));
    // A plain PCM WAV header takes 44 bytes, so a file of that size would hold no sound.
    EXPECT_GT(fs::file_size(wav), 44u) << "more than a WAV header";
    // Too few frames for the page to open and close: the demo says so and fails.
    auto cut = Quon("demo --frames 30 --work " + (dir / "cut").string());
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.out.find("milestones       : missed: its enter animation never ended"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("result           : something went wrong"), std::string::npos) << cut.out;
}

// The update server as a program of its own (the way an emulated client meets the host's
// server): the demo reads its address and, from its access log, the changed files it fetched.
TEST_F(RunCommandTest, TheDemoUpdatesFromAServerInAProcessOfItsOwn) {
    auto r = Quon("demo --frames 820 --server-program " + std::string(QUON_PROGRAM) + " --work " + (dir / "demo").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(" serving 1.0.0.2 (" + std::string(QUON_PROGRAM) + " serve)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hot update       : fetched 2 changed file(s) and the list; storage now at 1.0.0.2"),
              std::string::npos)
        << r.out;
    // Both changed files come as patches against the packaged ones (the server build is packed
    // with --previous), and the summary names the bytes they saved.
    EXPECT_NE(r.out.find("patches          : 2 file(s) updated through a patch (lua/demo_version.lua shared): "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" bytes saved\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result           : the whole flow ran"), std::string::npos) << r.out;
    auto missing = Quon("demo --frames 1 --server-program " + (dir / "no-such-program").string() + " --work " +
                        (dir / "missing").string(), true);
    // Said at the start or, where the spawn cannot report a failed exec (under an emulator), when
    // the program ends without serving: either way the run fails naming the program.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find((dir / "no-such-program").string()), std::string::npos) << missing.out;
    EXPECT_EQ(missing.out.find("result           :"), std::string::npos) << "no client ran" << missing.out;
}

TEST_F(RunCommandTest, AGameTimelineCountsItsFramesFromTheGamesStart) {
    std::ofstream(dir / "game.txt") << "3 click Nothing\n";
    // The timeline asks for a click on something that doesn't exist. The program logs it and goes
    // on, which makes the moment visible without needing a real button.
    auto r = Run("--frames 5 --game-input " + (dir / "game.txt").string());
    EXPECT_EQ(r.code, 0);
    const size_t started = r.out.find("update screen: HUS_热更完毕");
    const size_t click = r.out.find("input: click Nothing (nothing to press)");
    ASSERT_NE(click, std::string::npos) << r.out;
    // If the update's closing line were missing, started would be npos, the largest size_t, and
    // this check would fail as well.
    EXPECT_GT(click, started);
    std::ofstream(dir / "bad.txt") << "1 press 1 2\n";
    EXPECT_EQ(Run("--frames 1 --game-input " + (dir / "bad.txt").string()).code, 2);
}

TEST_F(RunCommandTest, TheDemosButtonsAnswerItsPresses) {
    auto r = Quon("demo --frames 820 --work " + (dir / "demo").string());
    EXPECT_EQ(r.code, 0) << r.out;
    size_t at = 0;
    for (const char* line : {"open, titled \"Buttons\"", "Play tapped once", "Play double-tapped", "Hold long-pressed",
                             "Mode shows state 1 (ModeOn)", "Mode shows state 0 (ModeOff)",
                             "backdrop pressed: the badge's transparent corner", "badge pressed where it is opaque"}) {
        // The search goes on from the previous match, so the lines must appear in the listed order
        // and not merely somewhere in the log.
        at = r.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.out.find("Hold tapped"), std::string::npos) << "a long press takes the press's click";
}

TEST_F(RunCommandTest, TheDemoPaintsItsStrokeAndKeepsThePng) {
    const fs::path png = dir / "painting.png";
    auto r = Quon("demo --frames 480 --work " + (dir / "demo").string() + " --painting-out " + png.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("painting         : " + png.string() + " ("), std::string::npos) << r.out;
    const Platform::PixelRegion image = Platform::ReadPng(png.string());
    ASSERT_EQ(image.width, 600);
    ASSERT_EQ(image.height, 800);
    size_t painted = 0;
    for (const Platform::Rgba8& c : image.pixels) painted += c.b > c.r + 40;  // the demo's blue brush
    EXPECT_GT(painted, 2000u) << "the stroke is on the surface";
    EXPECT_EQ(image.At(5, 5), (Platform::Rgba8{255, 255, 255, 255})) << "the rest is white";
    // The screenshot shows the surface inside the page: the stroke's first stamp at its first
    // input (360, 310), white board around it.
    const Platform::PixelRegion shot = Platform::ReadPng((dir / "demo" / "demo-painting-page.png").string());
    ASSERT_EQ(shot.width, 720);
    const Platform::Rgba8 start = shot.At(360, 310);
    EXPECT_GT(start.b, start.r + 40);
    EXPECT_EQ(shot.At(600, 300), (Platform::Rgba8{255, 255, 255, 255}));
}

TEST_F(RunCommandTest, VerifyMarksTheStoredFilesThatDifferFromTheList) {
    // An ordinary run stores the set without comparing digests, so it leaves no marks file. The
    // second run then checks the files this one stored.
    ASSERT_EQ(Run("--frames 1").code, 0);
    const fs::path marks = dir / "storage" / "quon" / ".damaged";
    EXPECT_FALSE(fs::exists(marks));
    // The packaged list names a digest no script has: the stored script differs from it.
    auto r = Run("--frames 1 --verify");
    // A file that differs is reported and marked, but it doesn't fail the run.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("warning verify: lua/luaMain.lua differs from files.txt\n"), std::string::npos) << r.out;
    std::stringstream text;
    text << std::ifstream(marks).rdbuf();
    EXPECT_EQ(text.str(), "lua/luaMain.lua\n");
}

TEST_F(RunCommandTest, KeygenMakesTheKeysThatPackSignsTheListWith) {
    namespace Codec = Platform::Codec;
    const fs::path key = dir / "update.key";
    auto made = Quon("keygen " + key.string());
    ASSERT_EQ(made.code, 0);
    std::stringstream pub;
    pub << std::ifstream(key.string() + ".pub").rdbuf();
    EXPECT_NE(made.out.find("public key: " + pub.str()), std::string::npos) << made.out;
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::stringstream secret;
    secret << std::ifstream(key).rdbuf();
    EXPECT_EQ(secret.str().size(), 65u);
    EXPECT_EQ(made.out.find(secret.str().substr(0, 64)), std::string::npos) << "the private key is never shown";
    EXPECT_EQ(Quon("keygen " + key.string()).code, 1) << "an existing key is never overwritten";

    const fs::path tree = dir / "tree";
    auto packed = Quon("pack " + (dir / "content").string() + " " + (dir / "set").string() + " --version 1.0.0.2 --sign-key " +
                       key.string() + " --server-tree " + tree.string() + " --base-url http://127.0.0.1:1");
    ASSERT_EQ(packed.code, 0) << packed.out;
    const Codec::Bytes publicKey = Codec::HexDecode(pub.str());
    for (const fs::path& folder : {dir / "set", tree / "quon/quon_yomira_gn2/res/1.0.0.2"}) {
        std::stringstream list, signature;
        list << std::ifstream(folder / "files.txt", std::ios::binary).rdbuf();
        signature << std::ifstream(folder / "files.txt.sig").rdbuf();
        // What apps built before files.sha256 check: the list's own signature, unchanged.
        EXPECT_TRUE(Codec::Ed25519Verify(publicKey, Codec::AsBytes(list.str()), Codec::HexDecode(signature.str()))) << folder;
        EXPECT_EQ(list.str().find("files.txt.sig"), std::string::npos) << "the signature is not a file of the set";
        EXPECT_EQ(list.str().find("files.sha256"), std::string::npos) << "nor are the digests";
        // What apps check now: the signed SHA-256 of the list and of every listed file.
        std::stringstream digests, digestsSignature;
        digests << std::ifstream(folder / "files.sha256", std::ios::binary).rdbuf();
        digestsSignature << std::ifstream(folder / "files.sha256.sig").rdbuf();
        EXPECT_TRUE(Codec::Ed25519Verify(publicKey, Codec::AsBytes(digests.str()), Codec::HexDecode(digestsSignature.str())))
            << folder;
        std::string expected = "quon files.sha256 1\nfiles.txt|" + Codec::Sha256Hex(Codec::AsBytes(list.str())) + "\n";
        for (std::string line; std::getline(list, line);) {
            const std::string name = line.substr(0, line.find('|'));
            std::stringstream file;
            file << std::ifstream(folder / name, std::ios::binary).rdbuf();
            expected += name + "|" + Codec::Sha256Hex(Codec::AsBytes(file.str())) + "\n";
        }
        EXPECT_EQ(digests.str(), expected) << folder;
        EXPECT_NE(digests.str().find("version.txt|d1fde952178549ef03d3e34dd6a3f3d92972c83533efcc7a9ec7d2d6ab04f27f\n"),
                  std::string::npos)
            << "SHA-256 of \"1.0.0.2\"";
    }
    // A pack without the key leaves no signature of an earlier one behind.
    ASSERT_EQ(Quon("pack " + (dir / "content").string() + " " + (dir / "set").string() + " --version 1.0.0.3").code, 0);
    for (const char* name : {"files.txt.sig", "files.sha256", "files.sha256.sig"}) EXPECT_FALSE(fs::exists(dir / "set" / name)) << name;
    std::ofstream(dir / "bad.key") << "not a key\n";
    EXPECT_EQ(Quon("pack " + (dir / "content").string() + " " + (dir / "set2").string() + " --sign-key " +
                   (dir / "bad.key").string()).code, 1);
}

TEST_F(RunCommandTest, AGameThatCannotStartEndsTheRunWithItsScriptError) {
    struct Case {
        const char* what;
        std::string script;  // file name below lua/
        std::string text;
        std::string lastLine;
    } cases[] = {
        {"init raises", "luaMain.lua", "luaMain = {}\nfunction luaMain:init() error('no start') end\n",
         "luaMain.lua:2: no start; [C]: in function 'error'"},
        {"no luaMain", "other.lua", "return 1\n", "module 'luaMain' not found:"},
    };
    for (auto& c : cases) {
        // The set stored by the previous case would start in place of the new script, so the
        // storage goes along with the script folder.
        fs::remove_all(dir / "content" / "lua");
        fs::remove_all(dir / "storage");
        fs::create_directories(dir / "content" / "lua");
        std::ofstream(dir / "content" / "lua" / c.script) << c.text;
        std::ofstream(dir / "content" / "files.txt") << "lua/" << c.script << "|00000000000000000000000000000000|1\n";
        auto r = Run("--frames 30");
        EXPECT_EQ(r.code, 1) << c.what;
        ASSERT_FALSE(r.out.empty()) << c.what;
        // Takes the last line with its line break. The search starts at size - 2 to step over the
        // closing break: in "a\nlast\n", 7 characters long, it finds the break at 1 and the text
        // starts at 2. With a single line rfind gives npos, and npos + 1 wraps to 0, the whole
        // output.
        std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        EXPECT_TRUE(last.starts_with("the game did not start: ")) << c.what << ": " << last;
        EXPECT_NE(last.find(c.lastLine), std::string::npos) << c.what << ": " << last;
    }
}

// The demo's log without what differs between any two runs by design: its folder, the server's
// port, and lines that name a time or a byte rate. A frame number counted from the start of the
// process is a time too (a page opened, a screenshot taken): how many frames the update's
// transfers take follows the wall clock.
// So is the game server's clock, which runs from the server's start: a slow machine (an emulated
// one, a loaded one) reaches it seconds later, so only its place in the log is compared.
std::string Comparable(const std::string& out, const fs::path& work) {
    // Matches "0.25 s", "12ms", a rate ending in "/s" and "frame 31". The word boundary after the
    // unit keeps a line with "3 state" in the comparison.
    static const std::regex timeOrRate(R"(\b[0-9]+(\.[0-9]+)? ?(s|ms|us|µs)\b|/s\b|\bframe [0-9]+)");
    static const std::regex port(R"(127\.0\.0\.1:[0-9]+)");
    static const std::regex serverTime(R"(server time: [0-9]+)");
    std::istringstream in(out);
    std::string kept, line;
    while (std::getline(in, line)) {
        // A matching line is dropped whole, so a change elsewhere in it isn't seen. The line is
        // tested before its replacements, with the path still in it.
        if (std::regex_search(line, timeOrRate)) continue;
        // Starts again from the front until the folder no longer occurs. It ends because "WORK"
        // doesn't contain the path; an empty path would match forever, so callers have to pass a
        // real one.
        for (size_t at; (at = line.find(work.string())) != std::string::npos;) line.replace(at, work.string().size(), "WORK");
        kept += std::regex_replace(std::regex_replace(line, port, "HOST"), serverTime, "server time: TIME") + "\n";
    }
    return kept;
}

TEST_F(RunCommandTest, AnUnpacedRunLogsTheSameLinesUnderLoad) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = -1;
    // The last core found wins, so the highest allowed one is used: 5 if the process may run on 0,
    // 2 and 5. Asking for the allowed set matters in a container, where pinning to a forbidden
    // core fails.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) core = c;
    const std::string pin = "taskset -c " + std::to_string(core) + " ";
    // The reference run isn't pinned and comes before the spinners start. It must succeed, or
    // there would be nothing to compare with.
    auto quiet = Quon("demo --work " + (dir / "quiet").string());
    ASSERT_EQ(quiet.code, 0) << quiet.out;

    // Two spinning processes share the one core the second run may use.
    std::vector<pid_t> spinners;
    for (int i = 0; i < 2; ++i) {
        // The empty third slot takes the core number below; the last null ends the list for the
        // spawn call.
        const char* argv[] = {"taskset", "-c", nullptr, "sh", "-c", "while :; do :; done", nullptr};
        std::string coreText = std::to_string(core);
        // Both argv and coreText live until the end of this loop pass, which is long enough: the
        // new process has its own copy once the spawn call returns.
        argv[2] = coreText.c_str();
        pid_t pid = 0;
        // posix_spawnp looks the name up in PATH and returns an error number instead of setting
        // errno, so 0 means success.
        ASSERT_EQ(posix_spawnp(&pid, "taskset", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        spinners.push_back(pid);
    }
    auto busy = Result{};
    {
        // The pin stands in front of the program, so it shares its one core with both loops.
        // Reading and closing the pipe follow the same pattern as Quon.
        std::string command = pin + std::string(QUON_PROGRAM) + " demo --work " + (dir / "busy").string() + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) busy.out.append(buffer, n);
        int status = pclose(pipe);
        busy.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Stops the loops before the checks below, where a failed ASSERT would return and leave them
    // running. taskset becomes the shell by exec, so the stored id is that of the loop itself.
    // waitpid then clears the dead child away.
    for (pid_t pid : spinners) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_EQ(busy.code, 0) << busy.out;
    // The first line that differs says more than the two whole logs.
    std::istringstream a(Comparable(quiet.out, dir / "quiet")), b(Comparable(busy.out, dir / "busy"));
    std::string lineA, lineB;
    for (int line = 1;; ++line) {
        // Both streams are read on every pass, even when one has ended, so the lines stay paired.
        // A log that stops early gives "(end)" against the other's next line and fails there.
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB) break;
        ASSERT_EQ(moreA ? lineA : "(end)", moreB ? lineB : "(end)") << "line " << line << " of the demo's log";
    }
}

}  // namespace
