// The desktop player under a real X server: Xvfb on a display of its own choosing, the window
// driven by xdotool, the screen read back with xwd, the sound through SDL's disk audio driver.
// Skipped where the build has no window or the machine lacks Xvfb, xdotool or xwd. Every wait
// is on a condition (a log line, an exit) with a generous bound, never a fixed sleep.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/PngFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(90);  // a loaded 2-core machine under sanitizers
// The player loads the display's and the audio's drivers (X11, D-Bus, Mesa), whose allocations
// for the process's lifetime the leak checker cannot tell from leaks: it is off in the player.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0 ";

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A command's stdout and exit code.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool WaitFor(const std::function<bool()>& condition) {
    for (const auto end = Clock::now() + kPatience; Clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// An X server without a screen on a free display: Xvfb picks the number and writes it to a pipe.
class XServer {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (spawned && number.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
            char c[16];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        m_Display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    ~XServer() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

// The program in the background, its output into a file.
class Program {
public:
    // The game's log is read from --log FILE, which is written line by line.
    Program(const std::string& command, const fs::path& output, const fs::path& folder, fs::path log = {})
        : m_Log(log.empty() ? output : log) {
        std::vector<std::string> args{"/bin/sh", "-c", "cd '" + folder.string() + "' && exec env " + command + " >'" +
                                                              output.string() + "' 2>&1"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    }
    ~Program() {
        if (m_Pid > 0 && !Exited()) kill(m_Pid, SIGKILL);
        if (m_Pid > 0 && m_Code == -2) waitpid(m_Pid, nullptr, 0);
    }
    std::string Log() const { return ReadFile(m_Log); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    bool Exited() {
        if (m_Code != -2) return true;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid) return false;
        m_Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int Code() const { return m_Code; }

private:
    fs::path m_Log;
    pid_t m_Pid = -1;
    int m_Code = -2;
};

// The root window as xwd writes it (32-bit words of header, then the pixels).
struct Xwd {
    int width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0;
    std::string pixels;
    bool Read(const std::string& file) {
        auto word = [&](int i) {
            const auto* b = reinterpret_cast<const unsigned char*>(file.data()) + 4 * i;
            return int(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        };
        if (file.size() < 100) return false;
        const int header = word(0), colours = word(19);
        width = word(4);
        height = word(5);
        bytesPerPixel = word(11) / 8;
        bytesPerLine = word(12);
        const size_t start = size_t(header) + size_t(colours) * 12;
        if (bytesPerPixel < 3 || file.size() < start + size_t(bytesPerLine) * size_t(height)) return false;
        pixels = file.substr(start);
        return true;
    }
    // Red, green, blue of a pixel (rows from the top; the server's byte order is least first).
    std::array<int, 3> At(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + size_t(y) * size_t(bytesPerLine) +
                        size_t(x) * size_t(bytesPerPixel);
        return {p[2], p[1], p[0]};
    }
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifndef QUON_HAVE_WINDOW
        s_Skip = "this build has no desktop window (SDL2 was not found)";
        return;
#endif
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (!OnPath(tool)) {
                s_Skip = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
                return;
            }
        s_X = new XServer;
        if (!s_X->Start()) s_Skip = "Xvfb did not start";
    }
    static void TearDownTestSuite() {
        delete s_X;
        s_X = nullptr;
    }
    void SetUp() override {
        if (!s_Skip.empty()) GTEST_SKIP() << s_Skip;
        dir = fs::temp_directory_path() / ("quon_window_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src" / "lua");
        std::ofstream(dir / "src" / "version.txt") << "1.0.0.1";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string Env() const { return kNoLeakCheck + "DISPLAY=" + s_X->Display() + " SDL_AUDIODRIVER=dummy "; }
    std::pair<int, std::string> Tool(const std::string& command) const { return Shell(Env() + command + " 2>&1"); }
    // The window's X id, once it is mapped.
    std::string FindWindow() const {
        auto [code, out] = Tool("timeout 90 xdotool search --sync --onlyvisible --name '^quon - '");
        return code == 0 ? out.substr(0, out.find('\n')) : "";
    }

    static inline XServer* s_X = nullptr;
    static inline std::string s_Skip;
    fs::path dir;
};

// Logs what the game sees of the pointer, the fingers and the screen; a press in the top right
// corner raises a script error.
const char* kInputGame = R"(luaMain = {}
local w, h, lastX, lastY = 0, 0, -1, -1
local function at() local p = Input.mousePosition return math.floor(p.x), math.floor(p.y) end
function luaMain:init() print("game ready") end
function luaMain:onUpdate()
    if Screen.width ~= w or Screen.height ~= h then
        w, h = Screen.width, Screen.height
        print("screen " .. w .. " " .. h)
    end
    local x, y = at()
    if Input.GetMouseButtonDown(0) then
        print("down " .. x .. " " .. y .. " touches " .. Input.touchCount)
        if x > w - 40 and y > h - 40 then error("pressed the corner") end
    elseif Input.GetMouseButtonUp(0) then
        print("up " .. x .. " " .. y)
    elseif Input.GetMouseButton(0) and (x ~= lastX or y ~= lastY) then
        print("held " .. x .. " " .. y)
    end
    lastX, lastY = x, y
end
function luaMain:onCoUpdate() end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
)";

TEST_F(WindowTest, TheMouseKeysAndResizesReachTheGameAndTheWindowShowsItsFrame) {
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << kInputGame;
    ASSERT_EQ(Shell(std::string(QUON_PROGRAM) + " pack " + (dir / "src").string() + " " + (dir / "set").string() +
                    " >/dev/null 2>&1")
                  .first,
              0);
    Program quon(Env() + QUON_PROGRAM + " run --window --screen 360x640 --content " + (dir / "set").string() +
                     " --storage " + (dir / "storage").string() + " --server http://127.0.0.1:1 --log " +
                     (dir / "log.txt").string(),
                 dir / "out.txt", dir, dir / "log.txt");
    ASSERT_TRUE(WaitFor([&] { return quon.Logged("game ready"); })) << quon.Log();
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("screen 360 640"); })) << "a screen that fits is not scaled";
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << quon.Log();
    // The title names the folder, the stored set's version and the frame rate (once a second).
    EXPECT_TRUE(WaitFor([&] {
        return std::regex_search(Tool("xdotool getwindowname " + window).second,
                                 std::regex(R"(^quon - set - 1\.0\.0\.1 - \d+ fps)"));
    })) << Tool("xdotool getwindowname " + window).second;

    // A click: a press in one frame, a release in a later one, at the point's game pixel
    // (window points from the top, game pixels from the bottom).
    Tool("xdotool mousemove --window " + window + " 100 200 click 1");
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("up 100 439"); })) << quon.Log();
    EXPECT_TRUE(quon.Logged("down 100 439 touches 1")) << quon.Log();
    // A drag moves the held pointer through the points between.
    Tool("xdotool mousemove --window " + window + " 50 300 mousedown 1 mousemove --window " + window +
         " 150 300 mousemove --window " + window + " 250 300 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("up 250 339"); })) << quon.Log();
    EXPECT_TRUE(quon.Logged("down 50 339 touches 1")) << quon.Log();
    EXPECT_TRUE(quon.Logged("held 150 339") || quon.Logged("held 250 339")) << quon.Log();
    // Ctrl while pressing: a second finger.
    Tool("xdotool mousemove --window " + window + " 60 100 keydown ctrl mousedown 1 mouseup 1 keyup ctrl");
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("down 60 539 touches 2"); })) << quon.Log();

    // A script error shows over the game, its chunk named inside the resource set.
    Tool("xdotool mousemove --window " + window + " 350 10 click 1");
    ASSERT_TRUE(WaitFor([&] { return quon.Logged("pressed the corner"); })) << quon.Log();
    EXPECT_TRUE(quon.Logged("lua/luaMain.lua:13: pressed the corner")) << quon.Log();
    // F12 writes what the window shows; the root window holds the same pixels.
    Tool("xdotool key F12");  // to the window under the pointer
    std::smatch shot;
    std::string log;
    const std::regex named(R"(screenshot of frame \d+: (quon-frame-\d+\.png))");
    ASSERT_TRUE(WaitFor([&] {
        log = quon.Log();
        return std::regex_search(log, shot, named);
    })) << log;
    const fs::path png = dir / shot[1].str();
    const Platform::PixelRegion image = Platform::ReadPng(png.string());
    ASSERT_EQ(image.width, 360);
    ASSERT_EQ(image.height, 640);
    auto [geometryCode, geometry] = Tool("xdotool getwindowgeometry --shell " + window);
    std::smatch xy;
    ASSERT_TRUE(std::regex_search(geometry, xy, std::regex(R"(X=(\d+)\s+Y=(\d+))"))) << geometry;
    const int left = std::stoi(xy[1]), top = std::stoi(xy[2]);
    ASSERT_EQ(Tool("xwd -root -silent -out " + (dir / "root.xwd").string()).first, 0);
    Xwd root;
    ASSERT_TRUE(root.Read(ReadFile(dir / "root.xwd")));
    int differing = 0, bright = 0, compared = 0;
    for (int y = 4; y < 640; y += 9)
        for (int x = 3; x < 360; x += 7) {
            const auto seen = root.At(left + x, top + y);
            const Platform::Rgba8 own = image.At(x, 639 - y);  // the region's rows run from the bottom
            const int diff = std::abs(seen[0] - own.r) + std::abs(seen[1] - own.g) + std::abs(seen[2] - own.b);
            differing += diff > 12;
            bright += own.r > 200 && own.g > 200;  // the error's text
            ++compared;
        }
    EXPECT_LT(differing, compared / 50) << "the window and the screenshot differ";
    EXPECT_GT(bright, 0) << "no text on the error screen";

    // Resizing changes the screen the game sees, down to a single pixel.
    Tool("xdotool windowsize " + window + " 300 500");
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("screen 300 500"); })) << quon.Log();
    Tool("xdotool windowsize " + window + " 1 1");
    EXPECT_TRUE(WaitFor([&] { return quon.Logged("screen 1 1"); })) << quon.Log();
    // Escape closes the window and ends the run.
    Tool("xdotool mousemove --window " + window + " 0 0 key Escape");
    ASSERT_TRUE(WaitFor([&] { return quon.Exited(); })) << quon.Log();
    EXPECT_EQ(quon.Code(), 0) << quon.Log();
}

// The error screen: a script error every frame shows over the game with its repeats; saving a
// fixed script (and F5) reloads it, which takes the screen away.
TEST_F(WindowTest, AScriptErrorShowsOverTheGameUntilAFixedScriptReloads) {
    const std::string broken = "luaMain = {}\nfunction luaMain:init() print('game ready') end\n"
                               "function luaMain:onUpdate() error('broken frame') end\n";
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << broken;
    Program quon(Env() + QUON_PROGRAM + " play " + (dir / "src").string() + " --window --screen 200x300 --storage " +
                     (dir / "storage").string() + " --log " + (dir / "log.txt").string(),
                 dir / "out.txt", dir, dir / "log.txt");
    ASSERT_TRUE(WaitFor([&] { return quon.Logged("lua/luaMain.lua:3: broken frame"); })) << quon.Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << quon.Log();
    // What the window shows, through F12: the n-th screenshot's file once it is logged.
    int shots = 0;
    auto screenshot = [&]() -> Platform::PixelRegion {
        ++shots;
        Tool("xdotool mousemove --window " + window + " 10 10 key F12");
        std::vector<std::string> names;
        const std::regex named(R"(screenshot of frame \d+: (quon-frame-[-\d]+\.png))");
        if (!WaitFor([&] {
                names.clear();
                const std::string log = quon.Log();
                for (auto it = std::sregex_iterator(log.begin(), log.end(), named); it != std::sregex_iterator(); ++it)
                    names.push_back((*it)[1]);
                return int(names.size()) >= shots;
            }))
            return {};
        return Platform::ReadPng((dir / names[size_t(shots - 1)]).string());
    };
    const Platform::PixelRegion shown = screenshot();
    ASSERT_FALSE(shown.Empty()) << quon.Log();
    EXPECT_GT(shown.At(2, 150).r, 50) << "no error screen over the game";
    std::ofstream(dir / "src" / "lua" / "luaMain.lua")
        << "luaMain = {}\nfunction luaMain:init() end\nfunction luaMain:onUpdate() end\n";
    Tool("xdotool key F5");
    ASSERT_TRUE(WaitFor([&] { return quon.Logged("reloaded lua module luaMain"); })) << quon.Log();
    const Platform::PixelRegion cleared = screenshot();
    ASSERT_FALSE(cleared.Empty()) << quon.Log();
    EXPECT_LT(cleared.At(2, 150).r, 20) << "the error screen stayed after a clean reload";
    Tool("xdotool key Escape");
    ASSERT_TRUE(WaitFor([&] { return quon.Exited(); })) << quon.Log();
    EXPECT_EQ(quon.Code(), 0) << quon.Log();
}

// Closing the window while the update downloads ends the run as a kill would: the stored set is
// the old one, whole, and the next start updates as if nothing had happened.
TEST_F(WindowTest, AWindowClosedDuringTheUpdateLeavesTheOldSetWhole) {
    const std::string oldMain = "luaMain = {}\nfunction luaMain:init() print('game 1') end\n";
    const std::string newMain = "luaMain = {}\nfunction luaMain:init() print('game 2') end\n";
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << oldMain;
    const std::string quon = kNoLeakCheck + QUON_PROGRAM;
    ASSERT_EQ(Shell(quon + " pack " + (dir / "src").string() + " " + (dir / "set").string() + " >/dev/null").first, 0);
    // The server holds the new script back until the test lets it go.
    httplib::Server server;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> asked{false};
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
        if (request.path.find("/res/") != std::string::npos && request.path.ends_with("luaMain.lua")) {
            asked = true;
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(120), [&] { return release; });
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << newMain;
    ASSERT_EQ(Shell(quon + " pack " + (dir / "src").string() + " " + (dir / "set2").string() + " --version 1.0.0.2" +
                    " --server-tree " + (dir / "tree").string() + " --base-url " + url + " >/dev/null")
                  .first,
              0);
    server.set_mount_point("/", (dir / "tree").string());
    std::thread serving([&] { server.listen_after_bind(); });
    struct Stop {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stop{[&] {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        server.stop();
        serving.join();
    }};
    const std::string run = " run --content " + (dir / "set").string() + " --storage " + (dir / "storage").string() +
                            " --server " + url + " --screen 200x300";
    Program first(Env() + QUON_PROGRAM + run + " --window", dir / "first.txt", dir);
    ASSERT_TRUE(WaitFor([&] { return asked.load(); })) << first.Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << first.Log();
    Tool("xdotool mousemove --window " + window + " 5 5 key Escape");
    ASSERT_TRUE(WaitFor([&] { return first.Exited(); })) << first.Log();
    EXPECT_EQ(first.Code(), 1) << first.Log();
    EXPECT_TRUE(first.Logged("quon run: the window was closed before the game started")) << first.Log();
    EXPECT_EQ(ReadFile(dir / "storage" / "quon" / "version.txt"), "1.0.0.1");
    EXPECT_EQ(ReadFile(dir / "storage" / "quon" / "lua" / "luaMain.lua"), oldMain);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    auto [code, out] = Shell(quon + run + " --frames 2 2>&1");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("info game 2"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dir / "storage" / "quon" / "lua" / "luaMain.lua"), newMain);
}

TEST_F(WindowTest, TheDemoPlaysOnTheAudioDeviceWhatItWritesToItsWav) {
    const fs::path disk = dir / "device.raw", wav = dir / "demo.wav";
    Program quon(kNoLeakCheck + "DISPLAY=" + s_X->Display() + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + disk.string() + "' " +
                     QUON_PROGRAM + " play " + QUON_SOURCE_DIR "/examples/demo --screen 360x640 --realtime --seconds 3" +
                     " --storage " + (dir / "storage").string() + " --audio-out " + wav.string(),
                 dir / "log.txt", dir);
    ASSERT_TRUE(WaitFor([&] { return quon.Exited(); })) << quon.Log();
    ASSERT_EQ(quon.Code(), 0) << quon.Log();
    EXPECT_FALSE(quon.Logged("no audio device")) << quon.Log();
    const std::string written = ReadFile(wav), played = ReadFile(disk);
    ASSERT_GT(written.size(), 44u + 48000u * 4u);
    // The first loud stretch of the WAV, 512 frames of it, is somewhere in what the device got.
    const std::string pcm = written.substr(44);
    size_t loud = 0;
    for (; loud + 1 < pcm.size(); loud += 2)
        if (std::abs(int16_t(uint8_t(pcm[loud]) | uint8_t(pcm[loud + 1]) << 8)) > 1000) break;
    ASSERT_LT(loud + 4096, pcm.size()) << "the demo played nothing";
    loud -= loud % 4;
    EXPECT_NE(played.find(pcm.substr(loud, 2048)), std::string::npos) << "the device did not get the demo's tones";
}

TEST_F(WindowTest, WithoutADisplayTheWindowIsRefusedAtOnce) {
    std::ofstream(dir / "src" / "lua" / "luaMain.lua") << kInputGame;
    Shell(std::string(QUON_PROGRAM) + " pack " + (dir / "src").string() + " " + (dir / "set").string() + " >/dev/null");
    auto [code, out] = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kNoLeakCheck + QUON_PROGRAM + " run --window --content " +
                             (dir / "set").string() + " --storage " + (dir / "storage").string() + " --frames 5 2>&1");
    EXPECT_EQ(code, 2) << out;
    EXPECT_TRUE(out.starts_with("quon run: --window: no display")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;
    // quon play runs headless there, and says so.
    std::tie(code, out) = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + kNoLeakCheck + QUON_PROGRAM + " play " +
                                (dir / "src").string() + " --storage " + (dir / "storage").string() + " --frames 5 2>&1");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("quon play: no display, so the game runs headless"), std::string::npos) << out;
    EXPECT_NE(out.find("game ready"), std::string::npos) << out;
    // It plays a source tree, not a packed set.
    EXPECT_EQ(Shell(kNoLeakCheck + QUON_PROGRAM + " play " + (dir / "src").string() + " --content " +
                    (dir / "set").string() + " 2>/dev/null")
                  .first,
              2);
}

}  // namespace
