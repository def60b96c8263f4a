/*
 * Tests how managers get their scene nodes and how the main component starts the framework. A
 * manager's Instance() creates its node below one shared root on first use but does not call Init,
 * which is left to the start-up sequence. The instances are held by handles that become empty when
 * a node is destroyed or the engine is reset, and the next Instance() call then builds a new node.
 */
#include <gtest/gtest.h>

#include "actions/CActionMgr.h"
#include "core/CMain.h"
#include "core/CMgrBase.h"
#include <filesystem>
#include <fstream>

#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"

using namespace Framework;
using Platform::Engine;
using Platform::Handle;
using Platform::SceneObject;

namespace {

// Counts its Init calls, so a test can tell a node that was merely created from one that was
// initialised.
struct CTestMgr : CMgrBase {
    static Handle<CTestMgr> s_Instance;
    static CTestMgr& Instance() { return NodeInstance<CTestMgr>(s_Instance, "CTestMgr"); }
    int inits = 0;
    void Init() { ++inits; }
};
Handle<CTestMgr> CTestMgr::s_Instance;

struct COtherMgr : CMgrBase {
    static Handle<COtherMgr> s_Instance;
    static COtherMgr& Instance() { return NodeInstance<COtherMgr>(s_Instance, "COtherMgr"); }
};
Handle<COtherMgr> COtherMgr::s_Instance;

struct Ticker final : CPooledAction<Ticker, IActionContainer> {
    int steps = 0;
    float seconds = 0;
    // Returning false keeps the action in the list, so it runs once per frame and adds up the time
    // it is given.
    bool OnExecute(float t) override {
        ++steps;
        seconds += t;
        return false;
    }
    void Reset() override { steps = 0; }
    void OnRecycle() override {}
};

// The start-up sequence ends with the script host, which requires luaMain from the storage
// folder: give it a minimal one.
class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::path storage = std::filesystem::current_path() / "main_test_storage";
        // Opening the file below would fail without its folder, since a stream does not create
        // one.
        std::filesystem::create_directories(storage / "quon" / "lua");
        std::ofstream(storage / "quon" / "lua" / "luaMain.lua")
            << "luaMain = { init = function(self) end, onUpdate = function(self) end,\n"
               "  onCoUpdate = function(self) end, onFixedUpdate = function(self) end,\n"
               "  onLateUpdate = function(self) end }\nreturn luaMain\n";
        Platform::Application::Current().SetPersistentDataPath(storage.string());
    }
};

TEST_F(MainTest, ManagerNodesShareOneKeptRootAndAreNotInitialised) {
    // The root does not exist until the first manager is asked for.
    EXPECT_FALSE(CMgrBase::m_Root);
    CTestMgr& a = CTestMgr::Instance();
    COtherMgr& b = COtherMgr::Instance();
    EXPECT_EQ(&CTestMgr::Instance(), &a);
    EXPECT_EQ(a.inits, 0);
    ASSERT_TRUE(CMgrBase::m_Root);
    EXPECT_EQ(CMgrBase::m_Root->Name(), "MgrRoot");
    EXPECT_TRUE(CMgrBase::m_Root->IsKeptAcrossSceneLoads());
    EXPECT_EQ(CMgrBase::m_Root->ChildCount(), 2u);
    EXPECT_EQ(a.Object().Parent(), CMgrBase::m_Root);
    EXPECT_EQ(b.Object().Parent(), CMgrBase::m_Root);
    EXPECT_EQ(SceneObject::Find("MgrRoot/CTestMgr"), a.ObjectHandle());
    // The root is kept across scene loads, and the managers below it survive with it.
    Platform::Scene::Current().UnloadSceneObjects();
    EXPECT_EQ(&CTestMgr::Instance(), &a);
}

TEST_F(MainTest, ADestroyedNodeIsRebuiltUninitialisedAndADestroyedRootToo) {
    CTestMgr::Instance().Init();
    SceneObject::Destroy(CTestMgr::Instance().ObjectHandle());
    // A count of 0 after the earlier Init shows that this is a new component, so whoever destroys
    // a manager's node must call Init again.
    EXPECT_EQ(CTestMgr::Instance().inits, 0);
    EXPECT_EQ(CMgrBase::m_Root->ChildCount(), 1u);

    auto oldRoot = CMgrBase::m_Root;
    SceneObject::Destroy(CMgrBase::m_Root);
    // Destroying the root takes its children along, so the manager's own handle is empty too.
    EXPECT_FALSE(CTestMgr::s_Instance);
    CTestMgr::Instance();
    EXPECT_TRUE(CMgrBase::m_Root);
    EXPECT_NE(CMgrBase::m_Root, oldRoot);
}

TEST_F(MainTest, EngineResetForgetsTheRootAndTheInstances) {
    CTestMgr::Instance();
    CActionMgr::Instance().Init();
    Engine::Reset();
    EXPECT_TRUE(CMgrBase::m_Root.IsNull());
    EXPECT_TRUE(CTestMgr::s_Instance.IsNull());
    // The action manager had been initialised, so false here means that this call built a fresh
    // one.
    EXPECT_FALSE(CActionMgr::Instance().IsInited());
}

// The object is stored inactive, so loading the scene and starting the framework can be checked as
// two separate steps.
const char* kScene = R"({"objects":[{"name":"Main","active":false,"components":[{"type":"CMain"}]}]})";

TEST_F(MainTest, ActivatingTheMainObjectStartsTheFrameworkAndStepsActions) {
    auto tops = Platform::LoadScene(Platform::SceneData::Parse(kScene));
    auto* main = tops[0]->FindComponent<CMain>();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(CMain::Instance);
    // This call creates the action manager's node, yet it stays uninitialised until the main
    // object is switched on.
    EXPECT_FALSE(CActionMgr::Instance().IsInited());

    tops[0]->SetSwitchedOn(true);
    EXPECT_EQ(CMain::Instance.Get(), main);
    EXPECT_TRUE(main->IsInitFramework());
    EXPECT_TRUE(CActionMgr::Instance().IsInited());

    auto ticker = Ticker::AllocateRecord();
    CActionMgr::Instance().RunAction(ticker);
    // Actions receive scaled time: three frames of 0.1 s at half speed add up to 0.15 s, while the
    // number of steps stays at 3.
    Engine::Current().SetTimeScale(0.5f);
    Engine::Current().StepFrames(3, 0.1f);
    EXPECT_EQ(ticker->steps, 3);
    EXPECT_NEAR(ticker->seconds, 0.15f, 1e-5);

    // Init runs the sequence again: the action manager starts over with empty lists.
    main->Init();
    EXPECT_EQ(CActionMgr::Instance().RunningCount(), 0u);
    EXPECT_TRUE(main->IsInitFramework());
    Engine::Reset();
    EXPECT_TRUE(CMain::Instance.IsNull());
}

}  // namespace
