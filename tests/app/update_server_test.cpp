// The update server of `quon serve` answers exactly what `quon pack --server-tree` writes for it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/UpdateServer.h"
#include "platform/bundle/BundleBuilder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line breaks byte for byte, as the tests compare whole bodies. A file that
// cannot be opened reads as an empty string instead of raising an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file if it exists. The stream is a temporary, so the file is flushed and closed
// before the call returns and a pack or a server can read it straight away.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The server's access log as it arrives (a line once an answer is out, from the server's threads).
class AccessLog {
public:
    // The callback keeps a pointer to this log, so the log has to outlive the server: the tests
    // declare it first, and it is destroyed last. Attach comes before the server is built from the
    // options.
    void Attach(QuonApp::UpdateServer::Options& options) {
        options.accessLog = [this](const std::string& line) {
            std::lock_guard lock(m_Mutex);
            m_Lines.push_back(line);
        };
    }
    // The lines once there are at least count of them (or after five seconds).
    std::vector<std::string> WaitFor(size_t count) {
        // 500 rounds of 10 ms make the five seconds. Running out of time is not an error here: the
        // caller gets the lines there are, and its own comparison fails and shows them.
        for (int i = 0; i < 500; ++i) {
            {
                // Held only for the check, so the server's threads can append during the sleep.
                // Leaving the loop also releases it, which the second lock below needs because a
                // std::mutex cannot be locked twice by one thread.
                std::lock_guard lock(m_Mutex);
                if (m_Lines.size() >= count) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(m_Mutex);
        return m_Lines;
    }

private:
    // Guards m_Lines, which the server's threads fill while the test's thread reads.
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the name, so the folder is emptied before each of them.
        dir = fs::temp_directory_path() / ("quon_serve_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        WriteText(dir / "src" / "lua" / "luaMain.lua", "luaMain = {}\n");
        WriteText(dir / "src" / "bundles" / "ui_main" / "page.txt", "page");
        // Written by hand, with the line break an editor adds.
        WriteText(dir / "src" / "version.txt", "1.0.0.2\n");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(UpdateServerTest, ServesTheLayoutThatPackWritesForIt) {
    // The source given here is replaced on the next line; only the output folder stays for this
    // first pack.
    Platform::PackOptions pack{(dir / "set").string(), (dir / "set").string(), std::nullopt, std::nullopt, {}};
    pack.source = (dir / "src").string();
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
    // A set served as it is, its version file edited by hand.
    WriteText(dir / "set" / "version.txt", "1.0.0.2\n");

    // Port 0 asks the system for a free port. The tree is packed after this because it needs the
    // server's real base URL to match the answers byte for byte.
    QuonApp::UpdateServer server({(dir / "set").string(), 0, "https://store.example/quon", {"1.0.0"}});
    server.Start();
    pack.version = "1.0.0.2";
    pack.output = (dir / "packed").string();
    pack.serverTree = Platform::ServerTreeOptions{(dir / "tree").string(), server.BaseUrl(), "https://store.example/quon", {"1.0.0"}};
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);

    httplib::Client client(server.BaseUrl());
    const fs::path tree = dir / "tree";
    for (const char* file : {"quon/quon_yomira_gn2/update_control.txt", "quon/quon_yomira_gn2/review1.0.0.txt",
                             "quon/quon_yomira_gn2/res/1.0.0.2/files.txt", "quon/quon_yomira_gn2/res/1.0.0.2/ui_main",
                             "quon/quon_yomira_gn2/res/1.0.0.2/lua/luaMain.lua"}) {
        // The query must not affect which file is found: the tree has no file with such a name.
        auto res = client.Get(std::string("/") + file + "?1700000000000");
        ASSERT_TRUE(res) << file;
        EXPECT_EQ(res->status, 200) << file;
        EXPECT_EQ(res->body, ReadText(tree / file)) << file;
    }
    auto control = client.Get("/quon/quon_yomira_gn2/update_control.txt");
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->body.starts_with("1.0.0.2\n1.0.0.2\n")) << "no line break of version.txt in the version lines";
    // Only 1.0.0 is in the list of review versions, so a neighbouring version has no file.
    auto other = client.Get("/quon/quon_yomira_gn2/review1.0.1.txt");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    server.Stop();
}

TEST_F(UpdateServerTest, ServesASnapshotOnAPortOfItsOwnWithAnAccessLog) {
    Platform::PackOptions pack{(dir / "src").string(), (dir / "set").string(), std::nullopt, std::nullopt, {}};
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
    QuonApp::UpdateServer::Options options{(dir / "set").string(), 0, "", {}};
    AccessLog log;
    log.Attach(options);
    QuonApp::UpdateServer server(options);
    server.Start();
    // Read before the file is overwritten, since this is the content the server has to keep
    // answering.
    const std::string list = ReadText(dir / "set" / "files.txt");
    // Repacked or edited while serving: the server keeps answering what it started with.
    WriteText(dir / "set" / "files.txt", "changed");
    WriteText(dir / "set" / "lua" / "new.lua", "return 1");

    httplib::Client client(server.BaseUrl());
    // The client offers compression explicitly, so the check for a missing Content-Encoding means
    // something.
    auto res = client.Get(server.ResourcePath() + "/files.txt", {{"Accept-Encoding", "gzip, br"}});
    auto added = client.Get(server.ResourcePath() + "/lua/new.lua");
    // The server logs a request once its answer is out: wait for both lines.
    std::vector<std::string> accessLog = log.WaitFor(2);
    ASSERT_TRUE(res && added);
    EXPECT_EQ(res->body, list);
    EXPECT_FALSE(res->has_header("Content-Encoding")) << "the list is not compressed per request";
    EXPECT_EQ(added->status, 404);
    // Each request went out on a connection of its own: their lines may come in either order.
    std::sort(accessLog.begin(), accessLog.end());
    // A line is the method, path, status and body size, with 0 for the 404. Sorted, "/files.txt"
    // comes before "/lua/new.lua".
    EXPECT_EQ(accessLog, (std::vector<std::string>{"GET " + server.ResourcePath() + "/files.txt 200 " + std::to_string(list.size()),
                                                   "GET " + server.ResourcePath() + "/lua/new.lua 404 0"}));

    // A second server on the same port fails instead of sharing it.
    try {
        // The first server still holds the port, and the constructor itself has to throw: Start()
        // is not reached.
        QuonApp::UpdateServer second({(dir / "set").string(), server.Port(), "", {}});
        ADD_FAILURE() << "two servers on port " << server.Port();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "port " + std::to_string(server.Port()) + " is in use");
    }
    server.Stop();
}

TEST_F(UpdateServerTest, ServesThePatchesOfASetAndAnswersRanges) {
    Platform::PackOptions pack{(dir / "src").string(), (dir / "v1").string(), std::nullopt, std::nullopt, {}};
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
    std::string script = "luaMain = {}\n";
    for (int i = 0; i < 200; ++i) script += "luaMain.n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    WriteText(dir / "src" / "lua" / "luaMain.lua", script);
    // Packs over the first v1, so the long script, not the one from SetUp, is what v2 is compared
    // with.
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
    WriteText(dir / "src" / "lua" / "luaMain.lua", script + "luaMain.edited = true\n");
    pack.output = (dir / "v2").string();
    pack.previous = {(dir / "v1").string()};
    ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
    const std::string patches = ReadText(dir / "v2" / "patches.txt");
    ASSERT_NE(patches.find("lua/luaMain.lua|"), std::string::npos) << patches;

    QuonApp::UpdateServer::Options options{(dir / "v2").string(), 0, "", {}};
    AccessLog log;
    log.Attach(options);
    QuonApp::UpdateServer server(options);
    server.Start();
    httplib::Client client(server.BaseUrl());
    auto list = client.Get(server.ResourcePath() + "/patches.txt");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->body, patches);
    const std::string first = patches.substr(0, patches.find('\n'));
    // The fields are path, two 32-character names, then the patch's size. For a line starting
    // "lua/luaMain.lua|" the bars are at 15, 48 and 81, and the two names joined by "-" give the
    // patch's file name.
    const size_t bar1 = first.find('|'), bar2 = first.find('|', bar1 + 1), bar3 = first.find('|', bar2 + 1);
    const std::string patchFile = "patches/" + first.substr(bar1 + 1, 32) + "-" + first.substr(bar2 + 1, 32);
    auto patch = client.Get(server.ResourcePath() + "/" + patchFile);
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->body, ReadText(dir / "v2" / patchFile));
    // If no bar follows the size, the count becomes huge and substr stops at the end of the line.
    EXPECT_EQ(std::to_string(patch->body.size()), first.substr(bar3 + 1, first.find('|', bar3 + 1) - bar3 - 1));

    const std::string whole = ReadText(dir / "v2" / "lua" / "luaMain.lua");
    auto rest = client.Get(server.ResourcePath() + "/lua/luaMain.lua", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    // The last position is inclusive: a 5000-byte file gives "bytes 100-4999/5000".
    EXPECT_EQ(rest->get_header_value("Content-Range"),
              "bytes 100-" + std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()));
    EXPECT_EQ(rest->body, whole.substr(100));
    // Offsets end at size - 1, so a range starting at size is the first that cannot be met.
    auto beyond = client.Get(server.ResourcePath() + "/lua/luaMain.lua", {{"Range", "bytes=" + std::to_string(whole.size()) + "-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    // Four requests were made: the list, the patch and two ranges. The line is searched for, not
    // indexed, so their order does not matter.
    const std::vector<std::string> accessLog = log.WaitFor(4);
    EXPECT_NE(std::find(accessLog.begin(), accessLog.end(),
                        "GET " + server.ResourcePath() + "/lua/luaMain.lua 206 " + std::to_string(whole.size() - 100)),
              accessLog.end())
        << "the access log counts the bytes of the range";
    server.Stop();
}

}  // namespace
