// The Lua host's start-up, per-frame calls, failure rules and disposal.
#include "ScriptGameFixture.h"

#include "script/CDelayCallBack.h"

using namespace Framework;
using Platform::LogLevel;

namespace {

// Turns the script table's `calls` array into strings. A missing array gives an empty list, so a
// wrong start shows up as a failed comparison; each entry must be a string, because it is
// dereferenced unchecked.
std::vector<std::string> Calls(const Platform::ScriptTable& main) {
    auto calls = main.Get<Platform::ScriptArray>("calls");
    std::vector<std::string> out;
    for (auto& v : calls.value_or(Platform::ScriptArray{})) out.push_back(*v.AsString());
    return out;
}

TEST_F(ScriptGameTest, StartUpRequiresLuaMainAndDrivesItEveryFrame) {
    UseGame("main");
    CMain* main = StartMain();
    ASSERT_TRUE(main->IsInitFramework());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "luaMain init"));
    Platform::ScriptTable luaMain = CLuaMgr::Instance().LuaMain();
    ASSERT_TRUE(luaMain);
    // Start-up on its own leaves a single entry: the per-frame calls wait for the first step.
    EXPECT_EQ(Calls(luaMain), std::vector<std::string>{"init"});
    Platform::Engine::Current().Step(0.02f);  // one physics step, one frame
    EXPECT_EQ(Calls(luaMain), (std::vector<std::string>{"init", "onFixedUpdate", "onUpdate", "onCoUpdate", "onLateUpdate"}));
    // The streamed part is evaluated only when the expectation fails, so Errors()[0] is never read
    // from an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(ScriptGameTest, NoCallsBeforeInitOrAfterDispose) {
    UseGame("update_error");
    CLuaMgr& mgr = CLuaMgr::Instance();
    Frames(3);  // the node exists, no environment yet
    EXPECT_FALSE(mgr.GetLuaEnv());
    mgr.Init();
    Frames(1);
    // This shared pointer keeps the environment object alive past Dispose, so that IsOpen can
    // still be asked.
    Platform::LuaEnvironmentPtr env = mgr.GetLuaEnv();
    Platform::ScriptTable luaMain = mgr.LuaMain();
    EXPECT_EQ(luaMain.Get<int>("updates"), 1);
    mgr.Dispose();
    EXPECT_FALSE(env->IsOpen());
    EXPECT_FALSE(luaMain);  // the handle outlived its environment
    Frames(3);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

struct StartFailure {
    const char* game;
    const char* message;
};

class StartFailureTest : public ScriptGameTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, StopsTheStartUpSequence) {
    UseGame(GetParam().game);
    CMain* main = StartMain();  // the exception escapes the creation step and is logged
    EXPECT_FALSE(main->IsInitFramework());
    auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    // The added newline lets a pattern that begins with one match at the very start of the
    // message. "\nlua/luaMain.lua:2:" thus matches only where the name begins a line, and a
    // storage folder in front of it would fail the test.
    EXPECT_NE(("\n" + errors.back()).find(GetParam().message), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find("stack traceback:"), std::string::npos);
    // A direct Init after the failed start throws to its caller instead of ending in the log.
    EXPECT_THROW(CLuaMgr::Instance().Init(), Platform::LuaError);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartFailureTest,
    // Scripts are named by their path inside the resource set, not the storage folder's.
    ::testing::Values(StartFailure{"require_error", "\nlua/luaMain.lua:3: attempt to index a nil value"},
                      StartFailure{"init_error", "\nlua/luaMain.lua:2: init failed"},
                      StartFailure{"no_such_game", "module 'luaMain' not found"}));

TEST_F(ScriptGameTest, AMissingMainModuleIsLoggedWithThePathTried) {
    UseGame("no_main");
    // Removes the copy in the storage folder; the game's source folder stays as it is.
    std::filesystem::remove(storage / "quon" / "lua" / "luaMain.lua");
    EXPECT_THROW(CLuaMgr::Instance().Init(), Platform::LuaError);
    std::string path = (storage / "quon" / "lua" / "luaMain.lua").string();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "lua file is non-exist : " + path));
}

TEST_F(ScriptGameTest, WithoutAGlobalLuaMainThePerFrameCallsStayOff) {
    UseGame("no_main");
    CMain* main = StartMain();
    EXPECT_TRUE(main->IsInitFramework());
    EXPECT_FALSE(CLuaMgr::Instance().LuaMain());
    // The module did run, which shows that the empty LuaMain handle comes from the missing global
    // and not from a skipped load.
    EXPECT_EQ(Globals().Get<bool>("required"), true);
    Frames(3);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(ScriptGameTest, AnUpdateErrorIsLoggedAndSkipsThatFramesCoUpdate) {
    UseGame("update_error");
    CLuaMgr::Instance().Init();
    Frames(3);
    Platform::ScriptTable luaMain = CLuaMgr::Instance().LuaMain();
    // The script counts an update before it raises, so three frames give 3 updates, while the
    // failing second frame costs one co-update and leaves 2.
    EXPECT_EQ(luaMain.Get<int>("updates"), 3);
    EXPECT_EQ(luaMain.Get<int>("coUpdates"), 2);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("luaMain.lua:5: frame two breaks"), std::string::npos) << errors[0];
}

TEST_F(ScriptGameTest, DisposeFromInsideAScriptCallClosesAfterTheCallReturns) {
    UseGame("dispose_inside");
    CLuaMgr::Instance().Init();
    // Both handles are taken before the frame, since the manager gives up its environment during
    // it.
    Platform::LuaEnvironmentPtr env = CLuaMgr::Instance().GetLuaEnv();
    Platform::ScriptTable luaMain = CLuaMgr::Instance().LuaMain();
    Frames(1);
    EXPECT_FALSE(env->IsOpen());
    EXPECT_FALSE(CLuaMgr::Instance().GetLuaEnv());
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    // the delayed callback of the ended environment: its call logs an error, nothing else
    Frames(40);
    // 40 frames are about 0.67 s of game time, enough for the callback to come due and fail once.
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(ScriptGameTest, ASecondInitKeepsTheOldEnvironmentAliveForItsHandles) {
    UseGame("update_error");
    CLuaMgr::Instance().Init();
    Platform::LuaEnvironmentPtr first = CLuaMgr::Instance().GetLuaEnv();
    ASSERT_TRUE(first->RunChunk("function cb(name) fired = name end", "chunk"));
    auto o = Platform::SceneObject::Create("holder");
    CDelayCallBack::AddDelayCallBack(o, 0.01f, "old", Platform::ScriptTable::Globals(*first).Function("cb"), {});
    std::weak_ptr<Platform::LuaEnvironment> weak = first;
    // Drops the test's own reference, so whatever keeps the environment alive from here on is not
    // the test.
    first.reset();
    CLuaMgr::Instance().Init();
    ASSERT_FALSE(weak.expired());  // the pending callback holds it
    // One frame of 1/60 s (about 0.017 s) is already past the 0.01 s delay.
    Frames(1);
    EXPECT_EQ(Platform::ScriptTable::Globals(*weak.lock()).Get<std::string>("fired"), "old");
}

TEST_F(ScriptGameTest, AnInitFromTheScriptsItRunsIsRefused) {
    UseGame("nested_init");
    CMain* main = StartMain();
    ASSERT_TRUE(main->IsInitFramework());
    // The scripts log the outcome of their own Init attempt as "<where> false <message>", so each
    // of the three places needs a matching line.
    for (const char* where : {"load", "init", "finalizer"}) {
        bool refused = false;
        for (auto& m : log.Messages(LogLevel::Info))
            refused |= m.starts_with(std::string(where) + " false ") && m.find("cannot be called while Init runs") != std::string::npos;
        EXPECT_TRUE(refused) << where;
    }
    // The refused calls leave the outer Init's result in place.
    EXPECT_TRUE(CLuaMgr::Instance().LuaMain());
}

}  // namespace
