// A world for the update screen: packaged content and a storage folder in a temp dir, an update
// server on loopback serving resource sets from memory (with per-path fault injection), the
// first scene with CHotUpdate and its eight fields, and a recording statistics host class.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../platform/net/LoopbackServer.h"
#include "core/CAppConst.h"
#include "hotupdate/CHotUpdate.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/net/FileRemover.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/NumberFormat.h"

namespace QuonTest {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name -> content

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string Md5(const std::string& s) { return Platform::Md5Hex(std::vector<uint8_t>(s.begin(), s.end())); }

// n bytes that compress to nothing, the same for the same seed.
inline std::string Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// An empty folder for the running test, named after the prefix, the process and the test.
inline fs::path FreshTestFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    return dir;
}

// "name|md5|size" lines, sorted by name, each ending with a line feed.
inline std::string ListOf(const Files& files) {
    std::string list;
    for (auto& [name, content] : files) list += name + "|" + Md5(content) + "|" + std::to_string(content.size()) + "\n";
    return list;
}

inline void WriteSet(const fs::path& dir, const Files& files, const std::string& version) {
    for (auto& [name, content] : files) WriteText(dir / name, content);
    WriteText(dir / "files.txt", ListOf(files));
    WriteText(dir / "version.txt", version);
}

// The update server: control file and resources from memory; fault(path, res) may answer first.
class FakeUpdateServer {
public:
    FakeUpdateServer() {
        m_Server.Http().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::function<bool(const std::string&, httplib::Response&)> injected;
            {
                std::lock_guard lock(m_Mutex);
                m_Requests.push_back(req.path);
                m_RequestPorts.push_back(req.remote_port);
                if (req.path.starts_with("/res/") && req.has_header("Accept-Encoding")) m_AskedCompression.push_back(req.path);
                if (req.has_header("Range")) m_Ranges.push_back(req.path + " " + req.get_header_value("Range"));
                injected = fault;
            }
            // Outside the lock: a fault that holds one answer back must not hold back the others.
            if (injected && injected(req.path, res)) return;
            std::lock_guard lock(m_Mutex);
            const std::string prefix = "/quon/quon_yomira_gn2/";
            if (req.path == prefix + "update_control.txt") {
                res.set_content(control.empty() ? DefaultControl() : control, "text/plain");
            } else if (req.path.starts_with(prefix + "review")) {
                auto it = reviews.find(req.path.substr(prefix.size() + 6));
                if (it != reviews.end()) res.set_content(it->second, "text/plain");
                else res.status = 404;
            } else if (req.path.starts_with("/res/")) {
                std::string name = req.path.substr(5);
                if (name == "files.txt" && !list.empty()) res.set_content(list, "text/plain");
                else if (auto it = files.find(name); it != files.end()) res.set_content(it->second, "application/octet-stream");
                else res.status = 404;
            } else {
                res.status = 404;
            }
        });
    }
    std::string DefaultControl() const {
        std::string base = m_Server.Url("/res");
        return version + "\n" + version + "\n" + base + "\n" + base + "\n" + appUrl + "\n" + appUrl + "\n";
    }
    std::string BaseUrl() const { return m_Server.Url(); }
    std::string ResUrl() const { return m_Server.Url("/res"); }
    // Resource requests seen so far (paths below /res/), in order.
    std::vector<std::string> Fetched() {
        std::lock_guard lock(m_Mutex);
        std::vector<std::string> out;
        for (auto& p : m_Requests)
            if (p.starts_with("/res/")) out.push_back(p.substr(5));
        return out;
    }
    // The resource requests of the run that fetched the list since the log was last cleared: a
    // request an earlier run sent just before it aborted it may reach the server later, even
    // after this run's list, but it comes over one of that run's connections (a port seen before
    // the log was cleared).
    std::vector<std::string> FetchedByThisRun() {
        std::lock_guard lock(m_Mutex);
        std::vector<std::string> out;
        for (size_t i = 0; i < m_Requests.size(); ++i) {
            if (!m_Requests[i].starts_with("/res/") || m_EarlierPorts.count(m_RequestPorts[i])) continue;
            out.push_back(m_Requests[i].substr(5));
        }
        auto list = std::find(out.begin(), out.end(), "files.txt");
        return {list, out.end()};
    }
    // Resource paths whose request asked for a compressed answer.
    std::vector<std::string> AskedCompression() {
        std::lock_guard lock(m_Mutex);
        return m_AskedCompression;
    }
    // "PATH RANGE" of every request that asked for a range.
    std::vector<std::string> Ranges() {
        std::lock_guard lock(m_Mutex);
        return m_Ranges;
    }
    void ClearLog() {
        std::lock_guard lock(m_Mutex);
        m_Ranges.clear();
        m_EarlierPorts.insert(m_RequestPorts.begin(), m_RequestPorts.end());
        m_Requests.clear();
        m_RequestPorts.clear();
        m_AskedCompression.clear();
    }
    void Stop() { m_Server.Stop(); }

    // Set these before the flow runs.
    std::string version = "1.0.0.1";
    std::string appUrl = "https://store.example/quon";
    std::string control;  // overrides the generated control file when set
    std::string list;     // overrides the generated files.txt when set
    std::map<std::string, std::string> reviews;
    Files files;
    std::function<bool(const std::string&, httplib::Response&)> fault;

    void Publish(const Files& set, const std::string& v) {
        files = set;
        files["files.txt"] = ListOf(set);
        version = v;
    }

private:
    LoopbackServer m_Server;
    std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
    std::vector<int> m_RequestPorts;  // the client port of each request, for telling runs apart
    std::set<int> m_EarlierPorts;     // ports of the runs before the last ClearLog
    std::vector<std::string> m_AskedCompression;
    std::vector<std::string> m_Ranges;
};

constexpr const char* kTestScene = R"({"objects": [
  {"name": "UpdateScreen", "components": [
     {"type": "CanvasScaler", "id": "scaler", "matchWidthOrHeight": 0.5},
     {"type": "CHotUpdate", "id": "hot",
      "CMainObj": {"ref": "main"}, "progressBar": {"ref": "bar"}, "progressTxt": {"ref": "barText"},
      "tips": {"ref": "tips"}, "popPanel_root": {"ref": "pop"}, "popPanel_content": {"ref": "popText"},
      "popPanel_btn1": {"ref": "popButton"}, "canvasScaler": {"ref": "scaler"},
      "connectTimeout": 2, "stallTimeout": 1}],
   "children": [
     {"name": "ProgressBar", "id": "bar", "active": false, "components": [{"type": "Slider"}]},
     {"name": "ProgressText", "id": "barText", "components": [{"type": "Text"}]},
     {"name": "Tips", "id": "tips", "components": [{"type": "Text", "text": "hint"}]},
     {"name": "PopPanel", "id": "pop", "active": false, "children": [
        {"name": "PopContent", "id": "popText", "components": [{"type": "Text"}]},
        {"name": "PopButton", "id": "popButton", "components": [{"type": "Button"}]}]}]},
  {"name": "Main", "id": "main", "active": false}
]})";

class UpdateFixture : public ::testing::Test {
public:
    void SetUp() override {
        dir = FreshTestFolder("quon_hu_");
        content = dir / "content";
        storageBase = dir / "storage";
        fs::create_directories(content);
        Platform::NumberFormat::Set("invariant");
        Configure();
    }
    void TearDown() override {
        Platform::Engine::Reset();  // ends the transfers, so the server stops at once
        server.Stop();
        fs::remove_all(dir);
    }
    // App settings of one start (they are engine state: set again after each Reset).
    virtual void Configure() {
        auto& app = Platform::Application::Current();
        app.SetPersistentDataPath(storageBase.string());
        app.SetContentFolder(content.string());
        app.SetVersion(appVersion);
        app.SetPlatform(Platform::AppPlatform::WindowsEditor);
        Framework::CAppConst::SetUpdateServer(server.BaseUrl());
        InstallRecordingHost(events);
    }
    fs::path Root() const { return storageBase / "quon"; }

    // Loads the first scene and steps frames until the screen hands over or shows a popup.
    Framework::CHotUpdate* Start() {
        auto objects = Platform::LoadScene(Platform::SceneData::Parse(sceneJson));
        screen = objects.front()->FindComponent<Framework::CHotUpdate>();
        mainObject = objects.back();
        RunUntilSettled();
        return screen.Get();
    }
    bool GameStarted() const { return mainObject && mainObject->SwitchedOn(); }
    bool PopupShown() const { return screen && screen->PopupShown(); }
    void RunUntilSettled(double limit = 15.0) {
        ASSERT_TRUE(StepUntil([&] { return GameStarted() || PopupShown(); }, limit)) << "the screen neither finished nor showed a popup";
    }
    void Press() {
        ASSERT_TRUE(screen->popPanel_btn1->Click());
        RunUntilSettledAfterPress();
    }
    void RunUntilSettledAfterPress() {
        Platform::Engine::Current().Step(1.0f / 60.0f);
        RunUntilSettled();
    }
    // A new app start on the same disk: a fresh engine and the first scene again.
    Framework::CHotUpdate* Restart() {
        Platform::Engine::Reset();
        events.clear();
        Configure();
        return Start();
    }
    // Storage files that the list names, each checked against the list's digest.
    // After an update the list is the server's written line by line (so it gains a last empty line).
    // finished: nothing of an update is left (no staging, no journal).
    bool StorageMatches(const Files& set, const std::string& version, bool finished = true) {
        for (auto& [name, text] : set)
            if (ReadText(Root() / name) != text) return false;
        std::string list = ReadText(Root() / "files.txt");
        if (finished) {
            Platform::FileRemover::Current().Drain();  // what the commit moved aside is gone then
            std::error_code ec;
            for (auto& entry : fs::directory_iterator(Root(), ec))
                if (entry.path().filename().string().starts_with(".trash-")) return false;
        }
        return (list == ListOf(set) || list == ListOf(set) + "\n") && ReadText(Root() / "version.txt") == version &&
               (!finished || !fs::exists(Root() / ".update"));
    }
    static void InstallRecordingHost(std::vector<std::string>& events);

    // The screen's scene settings (time-outs and limits) with extra settings of one test.
    void SetScreenSettings(const std::string& settings) {
        sceneJson = kTestScene;
        const std::string anchor = "\"stallTimeout\": 1";
        sceneJson.replace(sceneJson.find(anchor), anchor.size(), anchor + ", " + settings);
    }

    fs::path dir, content, storageBase;
    std::string sceneJson = kTestScene;
    std::string appVersion = "1.0.0";
    FakeUpdateServer server;
    std::vector<std::string> events;
    Platform::Handle<Framework::CHotUpdate> screen;
    Platform::Handle<Platform::SceneObject> mainObject;
    Platform::LogCapture log;
};

}  // namespace QuonTest
