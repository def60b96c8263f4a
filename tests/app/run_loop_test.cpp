// The edit-and-run loop of `quon run` seen from outside, on the real program: signals end a hung
// game, a script time-out, the log as it happens and unfolded in the log file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The program started with its stdout on a pipe (read line by line while it runs) and its
// stderr in a file.
class Child {
public:
    Child(const std::vector<std::string>& args, const fs::path& errFile) {
        int fds[2], in[2];
        if (pipe(fds) != 0 || pipe(in) != 0) return;
        m_In = in[1];  // held open and never written: a read of stdin waits
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        std::string program = QUON_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        close(in[0]);
        m_Out = fds[0];
    }
    ~Child() {
        if (m_Pid > 0 && !m_Ended) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Out >= 0) close(m_Out);
        if (m_In >= 0) close(m_In);
    }
    bool Started() const { return m_Pid > 0; }
    pid_t Pid() const { return m_Pid; }

    // Reads stdout until a line holding `part` arrives; false when the output ends or 60 s pass.
    bool WaitForLine(const std::string& part) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            for (size_t end; (end = m_Buffer.find('\n')) != std::string::npos;) {
                std::string line = m_Buffer.substr(0, end);
                m_Buffer.erase(0, end + 1);
                m_Lines += line + "\n";
                if (line.find(part) != std::string::npos) return true;
            }
            pollfd p{m_Out, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(m_Out, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_Buffer.append(chunk, size_t(n));
        }
        return false;
    }
    // The exit status once it has ended (-1 if it has not within 60 s).
    int Wait() {
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    const std::string& Lines() const { return m_Lines; }

private:
    pid_t m_Pid = -1;
    int m_Out = -1, m_In = -1;
    bool m_Ended = false;
    std::string m_Buffer, m_Lines;
};

struct Result {
    int code = -1;
    std::string out;
};

Result Quon(const std::string& args, bool withStderr = false, const std::string& environment = "") {
    Result r;
    const std::string command = environment + std::string(QUON_PROGRAM) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quon_run_loop_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src" / "lua");
        std::ofstream(dir / "src" / "version.txt") << "1.0.0.1";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Packs a game whose luaMain has these bodies (the table is `self`).
    void Game(const std::string& init, const std::string& onUpdate) {
        std::ofstream(dir / "src" / "lua" / "luaMain.lua")
            << "luaMain = luaMain or {}\nfunction luaMain:init()\n" << init << "\nend\nfunction luaMain:onUpdate()\n"
            << onUpdate
            << "\nend\nfunction luaMain:onCoUpdate() end\nfunction luaMain:onFixedUpdate() end\n"
               "function luaMain:onLateUpdate() end\n";
        ASSERT_EQ(Quon("pack " + (dir / "src").string() + " " + (dir / "set").string()).code, 0);
    }
    std::vector<std::string> RunArgs(const std::string& extra = "") const {
        std::vector<std::string> args = {"run", "--content", (dir / "set").string(), "--storage", (dir / "storage").string(),
                                         "--server", "http://127.0.0.1:1"};
        std::istringstream more(extra);
        for (std::string word; more >> word;) args.push_back(word);
        return args;
    }
    Result Run(const std::string& extra, bool withStderr = false, const std::string& environment = "") {
        std::string args;
        for (const std::string& a : RunArgs(extra)) args += a + " ";
        return Quon(args, withStderr, environment);
    }
    fs::path dir;
};

// An endless loop in onUpdate: the run's lines arrive on the pipe while it runs, and SIGINT or
// SIGTERM ends it with the script's file and line, 130 or 143, and the stored set whole.
TEST_F(RunLoopTest, ASignalEndsAHungGameNamingWhereTheScriptWas) {
    Game("print('started')", "self.n = (self.n or 0) + 1\nif self.n == 3 then\n  print('looping')\n  while true do end\nend");
    for (const int signal : {SIGINT, SIGTERM}) {
        const fs::path err = dir / "err.txt";
        Child run(RunArgs(), err);  // no bound: paced at the wall clock, until stopped
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitForLine("info started")) << "the line arrives while the run goes on\n" << run.Lines();
        ASSERT_TRUE(run.WaitForLine("info looping")) << run.Lines();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // inside the loop by now, or about to be
        kill(run.Pid(), signal);
        const int code = run.Wait();
        run.WaitForLine("(the end)");
        EXPECT_EQ(code, 128 + signal) << run.Lines();
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        // In the loop (line 9), or on the print's line if the signal came that early.
        EXPECT_TRUE(run.Lines().find("luaMain.lua:9: interrupted by " + name) != std::string::npos ||
                    run.Lines().find("luaMain.lua:8: interrupted by " + name) != std::string::npos)
            << run.Lines();
        EXPECT_NE(ReadFile(err).find("quon run: interrupted by " + name + " in the script at "), std::string::npos)
            << ReadFile(err);
        EXPECT_NE(ReadFile(err).find("luaMain.lua:"), std::string::npos) << ReadFile(err);
        EXPECT_EQ(ReadFile(dir / "storage" / "quon" / "version.txt"), "1.0.0.1");
        EXPECT_TRUE(fs::exists(dir / "storage" / "quon" / "lua" / "luaMain.lua"));
    }
}

// Stuck where no hook runs (a read of stdin, inside C): the first signal cannot stop the script,
// the second ends the process as the signal does.
TEST_F(RunLoopTest, ASecondSignalEndsTheProcessAtOnce) {
    Game("", "if not self.asked then\n  self.asked = true\n  print('reading')\n  io.read()\nend");
    const fs::path err = dir / "err.txt";
    Child run(RunArgs(), err);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine("info reading")) << run.Lines();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(run.Pid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(run.Pid(), SIGINT);
    EXPECT_EQ(run.Wait(), 130);
    EXPECT_EQ(ReadFile(err).find("quon run: interrupted"), std::string::npos) << "ended by the signal itself";
}

TEST_F(RunLoopTest, AScriptTimeOutFailsTheLongCallAndTheGameGoesOn) {
    // (The loop ends by itself after 30 s of CPU, so a time-out that fails fails the test.)
    Game("", "self.n = (self.n or 0) + 1\nif self.n == 3 then\n  local t = os.clock() while os.clock() - t < 30 do end\nend\n"
             "if self.n == 5 then print('on at 5') end");
    auto r = Run("--frames 6 --script-timeout 0.3");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("luaMain.lua:8: the call into Lua ran longer than its time-out of 0.3 s"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("info on at 5"), std::string::npos) << r.out;
    EXPECT_EQ(Run("--frames 1 --script-timeout x").code, 2);
}

// Repeats fold on stdout, never in the file, which has every line stdout has.
TEST_F(RunLoopTest, TheLogFileHoldsEveryEntryAndTheLinesOfStdout) {
    Game("", "print('same')");
    const fs::path log = dir / "run.log";
    auto folded = Run("--frames 10 --log " + log.string());
    ASSERT_EQ(folded.code, 0) << folded.out;
    EXPECT_EQ(Count(folded.out, "info same\n"), 3u) << folded.out;
    EXPECT_NE(folded.out.find("info (7 more entries like this one left out) same"), std::string::npos) << folded.out;
    const std::string file = ReadFile(log);
    EXPECT_EQ(Count(file, "info same\n"), 10u) << file;
    EXPECT_EQ(file.find("left out"), std::string::npos) << file;
    EXPECT_NE(file.find("update screen: HUS_热更完毕"), std::string::npos) << file;
    auto all = Run("--frames 10 --no-fold --log " + log.string());
    EXPECT_EQ(Count(all.out, "info same\n"), 10u) << all.out;
    EXPECT_EQ(ReadFile(log), all.out) << "one stream, the same lines";
}

// Frame numbers: a line logged in a frame carries the number its screenshot is taken at; a
// screenshot past the end is a warning naming it; two screenshots in one option are refused.
TEST_F(RunLoopTest, LogFramesCountAsScreenshotsDo) {
    Game("", "print('frame ' .. Time.frameCount)");
    const fs::path shot = dir / "shot.png", late = dir / "late.png";
    // The update screen takes a few frames (one more or less as the refused connection comes back
    // early or late, as under an emulator); frame 12 is the game's whichever way.
    auto r = Run("--frames 20 --log-frames --screenshot 12:" + shot.string() + " --screenshot 50:" + late.string(), true);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("12 info frame 12\n12 info screenshot of frame 12: " + shot.string() + "\n"), std::string::npos)
        << r.out;
    const size_t lastFrame = r.out.rfind(" info frame ");
    ASSERT_NE(lastFrame, std::string::npos) << r.out;
    const std::string last = r.out.substr(lastFrame + 12, r.out.find('\n', lastFrame) - lastFrame - 12);
    EXPECT_NE(r.out.find("warning no screenshot " + late.string() + ": the run ended at frame " + last + ", before frame 50"),
              std::string::npos)
        << r.out;
    auto two = Run("--frames 1 --screenshot 5:" + shot.string() + ":9:" + late.string(), true);
    EXPECT_EQ(two.code, 2) << two.out;
    EXPECT_NE(two.out.find("repeat --screenshot"), std::string::npos) << two.out;
    EXPECT_FALSE(fs::exists(shot.string() + ":9:" + late.string()));
}

// What would run doing nothing, or serve 404s to every client, is refused where it starts.
TEST_F(RunLoopTest, ASetWithoutAMainTableOrAListIsRefused) {
    // A tree without lua/luaMain.lua packs only as content.
    const std::string src = (dir / "src").string(), out = (dir / "set").string();
    auto noMain = Quon("pack " + src + " " + out, true);
    EXPECT_EQ(noMain.code, 1);
    EXPECT_NE(noMain.out.find("has no lua/luaMain.lua, the main module a game starts from (--no-main packs a "
                              "content-only set)"),
              std::string::npos)
        << noMain.out;
    EXPECT_FALSE(fs::exists(dir / "set" / "files.txt"));
    EXPECT_EQ(Quon("pack " + src + " " + out + " --no-main").code, 0);

    // A local luaMain leaves no global table: the game did not start.
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << "local luaMain = {}\nfunction luaMain:init() end\nreturn luaMain\n";
    ASSERT_EQ(Quon("pack " + src + " " + out).code, 0);
    auto r = Run("--frames 5");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with("the game did not start: require 'luaMain' left no global table luaMain (a local "
                                "luaMain is not seen: write luaMain = luaMain or {})\n"))
        << r.out;

    // A source tree served would advertise its version with no list behind it.
    auto served = Quon("serve " + src + " --port 0", true);
    EXPECT_EQ(served.code, 2);
    EXPECT_NE(served.out.find("quon serve: " + src + " is not a resource set; run quon pack first"), std::string::npos)
        << served.out;
}

// The set that runs is the set that was packed: a set packed again at the same version runs the
// stored one with a warning naming both folders, and --watch starts the game on the tree.
TEST_F(RunLoopTest, TheStoredSetIsNamedWhenItIsNotWhatWasPackedAndWatchStartsOnTheTree) {
    Game("print('first')", "");
    ASSERT_EQ(Run("--frames 1").code, 0);
    Game("print('second')", "");  // packed again, same version
    auto stale = Run("--frames 1");
    EXPECT_NE(stale.out.find("info first"), std::string::npos) << stale.out;
    EXPECT_NE(stale.out.find("warning the packaged files.txt in " + (dir / "set").string() + "/ differs from the stored "
                             "one in " + (dir / "storage").string() + "/quon/ at the same version 1.0.0.1: the stored "
                             "set runs (quon run --fresh starts over from the packaged one)"),
              std::string::npos)
        << stale.out;

    // Edited after the pack, with the storage holding an older session: the tree is what starts.
    std::ofstream(dir / "src" / "lua" / "luaMain.lua", std::ios::app) << "print('third')\n";
    auto watched = Run("--frames 1 --watch " + (dir / "src").string());
    EXPECT_EQ(watched.code, 0) << watched.out;
    EXPECT_NE(watched.out.find("info third"), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("info second"), std::string::npos) << watched.out;
    EXPECT_LT(watched.out.find("live reload: the stored set now holds"), watched.out.find("info third")) << watched.out;
}

// What a page names is checked at pack time: a missing asset or list child is an error naming the
// file and the field, a setting no reader takes a warning with the nearest known name.
TEST_F(RunLoopTest, PackNamesWhatAPageGetsWrong) {
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << "luaMain = {}\n";
    fs::create_directories(dir / "src" / "bundles" / "shared");
    fs::create_directories(dir / "src" / "bundles" / "ui");
    fs::copy_file(fs::path(QUON_SOURCE_DIR) / "examples" / "demo" / "bundles" / "ui_buttons" / "badge.png",
                  dir / "src" / "bundles" / "shared" / "badge.png");
    const std::string page = R"({"objects": [{"name": "Page", "components": [{"type": "Canvas"}], "children": [)";
    const std::string list = R"({"name": "Shop", "components": [{"type": "UiRect"}, {"type": "CUIList"}], "children": [)"
                             R"({"name": "scv_view", "components": [{"type": "UiRect"}, {"type": "ScrollView"}], "children": [)";
    struct Case {
        const char* what;
        std::string objects;
        int code;
        std::string line;
    } cases[] = {
        {"a misspelt setting", R"({"name": "T", "components": [{"type": "Text", "text": "hi", "fontsize": 30}]})", 0,
         "warning bundles/ui/page.template: Text has no setting fontsize (did you mean fontSize?)"},
        {"a misspelt key of an object", R"({"name": "T", "positon": [0, 1, 0], "components": [{"type": "UiRect"}]})", 0,
         "warning bundles/ui/page.template: object T has no setting positon (did you mean position?)"},
        {"a missing image", R"({"name": "Icon", "components": [{"type": "Image", "sprite": {"asset": {"bundle": "shared", "name": "bdage"}}}]})",
         1, "quon pack: bundles/ui/page.template: the sprite of Image on object Icon names the asset bdage, which bundle "
            "shared does not hold (did you mean badge?)"},
        {"a list without its item", list + R"({"name": "scv_content", "components": [{"type": "UiRect"}]}]}]})", 1,
         "the CUIList of object Shop needs a child scv_view with a ScrollView, holding scv_content and pfb_item: "
         "pfb_item is missing"},
        {"a whole list", list + R"({"name": "scv_content", "components": [{"type": "UiRect"}]}, {"name": "pfb_item", "components": [{"type": "UiRect"}]}]}]})",
         0, "packed "},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "src" / "bundles" / "ui" / "page.template") << page << c.objects << "]}]}";
        auto r = Quon("pack " + (dir / "src").string() + " " + (dir / "set").string(), true);
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(Count(r.out, "has no setting"), c.line.find("has no setting") != std::string::npos ? 1u : 0u) << r.out;
    }
}

}  // namespace
