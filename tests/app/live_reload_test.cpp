// The live reload of `quon run --watch`, driven frame by frame in-process: a pack source tree,
// its set installed in the storage folder, the script host and the resource manager running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../platform/bundle/BundleTestFiles.h"
#include "LiveReload.h"
#include "PackChecks.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/ScriptRef.h"
#include "resources/CResourceMgr.h"
#include "script/CLuaMgr.h"

namespace {

namespace fs = std::filesystem;
using Framework::CLuaMgr;
using Framework::CResourceMgr;

// The script asks for the counter module in each update and copies its value into a global that
// the tests can read. Lua's require returns the module it has already loaded, so a changed file
// shows there only after the reload has replaced the loaded module. The onReload hook collects the
// names of reloaded modules, each followed by a semicolon.
constexpr const char* kLuaMain = R"(
luaMain = {}
reloads = ''
function luaMain:init() end
function luaMain:onUpdate() seen = require('counter').value end
function luaMain:onCoUpdate() end
function luaMain:onLateUpdate() end
function luaMain:onReload(name) reloads = reloads .. name .. ';' end
)";

class LiveReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quon-live-reload-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        source = root / "src";
        Write("version.txt", "1.0.0.0");
        Write("lua/luaMain.lua", kLuaMain);
        Write("lua/counter.lua", "return {value = 1}");
        Write("bundles/ui/page.template", R"({"objects": [{"name": "Page"}]})");
        Write("bundles/ui/note.txt", "first note");
        // The installed set, as `quon pack` writes it into the storage folder.
        Platform::PackOptions pack;
        pack.source = source.string();
        pack.output = (root / "storage" / "quon").string();
        pack.checkFile = QuonApp::CheckPackedFile;
        ASSERT_TRUE(Platform::PackResourceSet(pack).ok);
        Platform::Application::Current().SetPersistentDataPath((root / "storage").string());
        CResourceMgr::Instance().Init();
        CLuaMgr::Instance().Init();
        reload.emplace(source.string(), 1);
        Frame();
    }
    void TearDown() override {
        reload.reset();
        Platform::Engine::Reset();  // before the folder goes: it ends the workers that empty its trash
        fs::remove_all(root);
    }

    // Each write moves the file's time a second on, so the change shows whatever the clock's grain.
    void Write(const std::string& name, const std::string& text) {
        const fs::path path = source / name;
        const bool existed = fs::exists(path);
        const auto before = existed ? fs::last_write_time(path) : fs::file_time_type::clock::now();
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        if (existed) fs::last_write_time(path, before + std::chrono::seconds(1));
    }
    std::string Stored(const std::string& name) const {
        std::ifstream in(root / "storage" / "quon" / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The pack runs on a worker: between two frames the main thread answers its checks until it is done.
    void Frame() {
        reload->BetweenFrames();
        while (reload->Busy()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            reload->BetweenFrames();
        }
        Platform::Engine::Current().Step(1.0f / 60.0f);
    }
    Platform::ScriptTable Globals() { return Platform::ScriptTable::Globals(*CLuaMgr::Instance().GetLuaEnv()); }
    int Seen() { return Globals().Get<int>("seen").value_or(-1); }
    size_t Logged(const std::string& part) const {
        size_t count = 0;
        for (const std::string& message : log.Messages()) count += message.find(part) != std::string::npos;
        return count;
    }
    std::string Note() {
        auto asset = CResourceMgr::Instance().LoadObject("ui", "note");
        auto* text = std::get_if<Platform::TextAssetPtr>(&asset);
        std::string out = text && *text ? (*text)->text : "";
        CResourceMgr::Instance().UnloadAssetBundle("ui");
        return out;
    }

    fs::path root, source;
    // Optional, because it can be built only after SetUp has written the tree and started the
    // managers, and must be gone before TearDown resets the engine.
    std::optional<QuonApp::LiveReload> reload;
    Platform::LogCapture log;
};

TEST_F(LiveReloadTest, EachChangeOfAModuleShowsFromTheNextFrame) {
    EXPECT_EQ(Seen(), 1);
    // Several changes in a row show that the reloader notes the state it has applied and goes on
    // watching.
    for (int value : {2, 3, 4}) {
        Write("lua/counter.lua", "return {value = " + std::to_string(value) + "}");
        Frame();
        EXPECT_EQ(Seen(), value);
        EXPECT_EQ(Stored("lua/counter.lua"), "return {value = " + std::to_string(value) + "}");
    }
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "counter;counter;counter;");
    // Committed as an update commits: the stored list names the new file's digest.
    const std::string latest = "return {value = 4}";
    const std::string digest = Platform::Md5Hex(std::vector<uint8_t>(latest.begin(), latest.end()));
    // An entry starts with the name and the MD5 digest, separated by bars. Searching for both
    // together ties the digest to this file.
    EXPECT_NE(Stored("files.txt").find("lua/counter.lua|" + digest + "|"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "storage" / "quon" / ".update"));
}

TEST_F(LiveReloadTest, ASyntaxErrorIsRefusedAndTheGameGoesOnWithTheOldModule) {
    Write("lua/counter.lua", "return {value = ");
    Frame();
    EXPECT_EQ(Logged("live reload refused: lua/counter.lua:"), 1u);
    // The check comes before the commit, so the installed copy stays as it was too.
    EXPECT_EQ(Stored("lua/counter.lua"), "return {value = 1}");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Seen(), 1);
    // The hook must stay silent for a refused file, since no module was replaced.
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "");

    // A refusal does not end the watching: the next good version is taken as usual.
    Write("lua/counter.lua", "return {value = 5}");
    Frame();
    EXPECT_EQ(Seen(), 5);
}

TEST_F(LiveReloadTest, AModuleRaisingWhileItRunsLeavesTheLoadedOneInPlace) {
    // This text parses, so it passes the check that stops a syntax error and fails only when the
    // module runs. The message is therefore a different one, and the value already loaded has to
    // stay.
    Write("lua/counter.lua", "error('not today')");
    Frame();
    EXPECT_EQ(Logged("reload of lua module counter refused"), 1u);
    EXPECT_EQ(Seen(), 1);
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "");
}

TEST_F(LiveReloadTest, ABundleChangedWhileAPageFromItIsOpenReloadsOnceThePageCloses) {
    auto& resources = CResourceMgr::Instance();
    EXPECT_TRUE(resources.LoadSceneObject("ui", "page"));  // the open page holds the bundle
    const Platform::BundlePtr open = resources.GetAssetBundleDontAddRef("ui")->assetBundle;

    Write("bundles/ui/note.txt", "second note");
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Logged("bundle ui waits until its holders let go: 1 reference(s), last requested for page"), 1u);
    EXPECT_EQ(reload->WaitingBundles(), std::set<std::string>{"ui"});
    ASSERT_TRUE(resources.GetAssetBundleDontAddRef("ui"));
    EXPECT_EQ(resources.GetAssetBundleDontAddRef("ui")->assetBundle, open);
    EXPECT_TRUE(resources.LoadSceneObject("ui", "page"));  // the page still has what it had
    resources.UnloadAssetBundle("ui");

    EXPECT_EQ(Globals().Get<std::string>("reloads"), "") << "not while the page holds it";
    resources.UnloadAssetBundle("ui");  // the page closes
    Frame();
    EXPECT_TRUE(reload->WaitingBundles().empty());
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "ui;") << "the game can open its page again";
    EXPECT_EQ(Note(), "second note");
}

// luaMain run again: `luaMain = {}` makes a new table (the game's state in the old one is gone,
// and the log says so); `luaMain = luaMain or {}` keeps the table and replaces its functions.
TEST_F(LiveReloadTest, ReloadingLuaMainKeepsItsTableOnlyWhenTheModuleSaysSo) {
    Globals().Get<Platform::ScriptTable>("luaMain")->Set("kept", 7);
    Write("lua/luaMain.lua", std::string(kLuaMain) + "-- edited\n");
    Frame();
    EXPECT_EQ(Logged("luaMain made a new luaMain table: what the game kept in the old one is gone"), 1u);
    EXPECT_FALSE(Globals().Get<Platform::ScriptTable>("luaMain")->Get<int>("kept"));

    Globals().Get<Platform::ScriptTable>("luaMain")->Set("kept", 8);
    std::string kept = kLuaMain;
    kept.replace(kept.find("luaMain = {}"), 12, "luaMain = luaMain or {}");
    Write("lua/luaMain.lua", kept);
    Frame();
    EXPECT_EQ(Logged("luaMain made a new luaMain table"), 1u) << "no second warning";
    EXPECT_EQ(Globals().Get<Platform::ScriptTable>("luaMain")->Get<int>("kept"), 8);
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "luaMain;");
}

// The pack runs beside the frames: the frame after the change goes on with the old set, and the
// new one is committed and applied between two later frames.
TEST_F(LiveReloadTest, ThePackRunsOnAWorkerWhileTheFramesGoOn) {
    Write("lua/counter.lua", "return {value = 9}");
    Write("bundles/ui/page.template", R"({"objects": [{"name": "Page2"}]})");  // a check the main thread answers
    reload->BetweenFrames();
    EXPECT_TRUE(reload->Busy());
    EXPECT_EQ(Stored("lua/counter.lua"), "return {value = 1}");
    int frames = 0;
    while (reload->Busy() && frames < 100000) {
        Platform::Engine::Current().Step(1.0f / 60.0f);
        ++frames;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        reload->BetweenFrames();
    }
    EXPECT_GT(frames, 0);
    Platform::Engine::Current().Step(1.0f / 60.0f);
    EXPECT_EQ(Seen(), 9);
    EXPECT_EQ(Globals().Get<std::string>("reloads"), "counter;ui;");
}

// A file above the cap (a link counts as what it points to, a sparse file as its length) is
// refused before anything is read, with the file named; the running set stays.
TEST_F(LiveReloadTest, AFileAboveTheSizeCapRefusesTheReload) {
    const fs::path sparse = root / "sparse.bin";
    std::ofstream(sparse).close();
    fs::resize_file(sparse, uintmax_t(300) << 20);
    fs::create_symlink(sparse, source / "bundles" / "ui" / "huge.bin");
    Write("lua/counter.lua", "return {value = 2}");
    Frame();
    EXPECT_EQ(Logged("live reload refused: bundles/ui/huge.bin is 300 MiB, above the 256 MiB a live reload takes "
                     "(--watch-max-mib) (the running set is kept)"),
              1u);
    EXPECT_FALSE(reload->Busy());
    EXPECT_EQ(Stored("lua/counter.lua"), "return {value = 1}");
    fs::remove(source / "bundles" / "ui" / "huge.bin");
    Frame();
    EXPECT_EQ(Seen(), 2) << "taken once the file is gone";

    reload.emplace(source.string(), 1, 1000);
    Write("bundles/ui/note.txt", std::string(1001, 'n'));
    Frame();
    EXPECT_EQ(Logged("live reload refused: bundles/ui/note.txt is 1001 bytes, above the 1000 bytes"), 1u);
}

// An earlier session's edits in the storage folder (or edits made while no game ran) give way to
// the tree before the game loads anything.
TEST_F(LiveReloadTest, SyncNowBringsTheStoredSetToTheTree) {
    Write("lua/counter.lua", "return {value = 6}");
    QuonApp::LiveReload fresh(source.string(), 1);
    EXPECT_TRUE(fresh.SyncNow());
    EXPECT_EQ(Stored("lua/counter.lua"), "return {value = 6}");
    EXPECT_EQ(Logged("live reload: the stored set now holds " + source.string() + " as it is (1 file(s) changed)"), 1u);
    Write("lua/counter.lua", "return {value = ");
    EXPECT_FALSE(fresh.SyncNow());
    EXPECT_EQ(Stored("lua/counter.lua"), "return {value = 6}");
}

// The pack check of a reloaded page resolves its references against the tree being packed, not
// against the bundles the running game happens to hold: only a bundle the tree lacks warns.
TEST_F(LiveReloadTest, APageReferencingABundleOfTheTreeReloadsWithoutAMissingBundleWarning) {
    const auto tone = BundleTest::ToneWav(800);
    BundleTest::WriteFile(source / "bundles" / "sounds" / "tone.wav", tone);
    struct Case {
        const char* bundle;
        size_t warnings;
    };
    for (const Case& c : {Case{"sounds", 0}, Case{"nowhere", 1}}) {
        log.Clear();
        Write("bundles/ui/page.template", std::string(R"({"objects": [{"name": "Page", "components": [)") +
                                            R"({"type": "AudioSource", "clip": {"asset": {"bundle": ")" + c.bundle +
                                            R"(", "name": "tone"}}}]}]})");
        Frame();
        EXPECT_EQ(Logged("bundle ui replaced"), 1u) << c.bundle;
        EXPECT_EQ(Logged("is not loaded"), c.warnings) << c.bundle;
        EXPECT_EQ(Logged(std::string("referenced bundle ") + c.bundle + " is not loaded"), c.warnings) << c.bundle;
    }
    EXPECT_EQ(CResourceMgr::Instance().GetAssetBundleDontAddRef("sounds"), nullptr);  // the game loaded none of it
}

}  // namespace
