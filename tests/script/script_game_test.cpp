// The test game's script-side tests of every exposed class, and the delayed callback's rules.
#include "ScriptGameFixture.h"

#include "script/CDelayCallBack.h"

using namespace Framework;
using Platform::LogLevel;

namespace {

// The parameter is the name of a function in the game's `scriptTests` table, so each script test
// is reported as a test of its own.
class ScriptSideTest : public ScriptGameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScriptSideTest, Passes) {
    UseGame("main");
    CLuaMgr::Instance().Init();
    // A name that is not in the table fails here as a failed call, so a renamed script test is
    // noticed even though the total stays the same.
    auto r = Globals().Table("scriptTests").CallMethod(GetParam());
    // CallMethod passes the table first; the tests ignore it
    EXPECT_TRUE(r) << r.Describe();
    // the tests that provoke an error on purpose log exactly one
    bool oneError = std::string(GetParam()) == "lua_host";
    EXPECT_EQ(Errors().size(), oneError ? 1u : 0u);
}

// A script test added to the game needs its name here and a new total in EveryScriptTestIsListed,
// which compares the number of functions with 17.
INSTANTIATE_TEST_SUITE_P(Game, ScriptSideTest,
                         ::testing::Values("vectors_are_values", "scene_objects_are_handles",
                                           "time_input_screen_log", "get_component_by_class_name", "lua_host",
                                           "bridge_without_and_with_config", "delay_callback_arguments",
                                           "app_const", "scene_object_pools", "event_bus",
                                           "event_handler_errors_reach_the_broadcaster", "load_requests",
                                           "resource_manager_without_bundles", "utility", "preferences", "audio",
                                           "exposure_table"));

TEST_F(ScriptGameTest, EveryScriptTestIsListed) {
    UseGame("main");
    CLuaMgr::Instance().Init();
    // Counting happens in Lua because the table has string keys. The count is also the assert's
    // message, so an eighteenth function without an entry above reports 18.
    auto r = CLuaMgr::Instance().GetLuaEnv()->RunChunk(
        "local n = 0 for _ in pairs(scriptTests) do n = n + 1 end assert(n == 17, n)", "count");
    EXPECT_TRUE(r) << r.Describe();
}

TEST_F(ScriptGameTest, DelayedCallbacksGetTheirArgumentsInTheFirstFrameReachingTheDelay) {
    UseGame("main");
    CLuaMgr::Instance().Init();
    ASSERT_TRUE(Globals().Table("scriptTests").CallMethod("delay_callback_arguments"));
    Frames(3);  // 0.05 s at 60 fps: 3 frames
    auto plain = Globals().Table("delayedArgs");
    // The table exists only once the callback has run, so this checks the firing before the
    // contents.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.Get<int>("n"), 2);
    EXPECT_EQ(plain.Get<std::string>("1"), std::nullopt);
    auto owned = Globals().Table("ownedArgs");
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned.Get<int>("n"), 3);
}

// One or two armings of the same holder, and what must come of them.
struct DelayCase {
    const char* name;
    float first, second;  // second < 0: one call only
    int framesToFire;     // -1: never fires
    const char* fired;    // which callback fired
};

class DelayRuleTest : public ScriptGameTest, public ::testing::WithParamInterface<DelayCase> {};

// Arms the holder, counts the frames until the first callback, then runs on to show that nothing
// fires twice.
TEST_P(DelayRuleTest, FiresOnceAsTheRulesSay) {
    UseGame("main");
    CLuaMgr::Instance().Init();
    auto env = CLuaMgr::Instance().GetLuaEnv();
    ASSERT_TRUE(env->RunChunk("count = 0 function a(name, obj) count = count + 1 which = 'a' end\n"
                              "function b(name, obj) count = count + 1 which = 'b' end", "chunk"));
    auto o = Platform::SceneObject::Create("holder");
    const DelayCase& c = GetParam();
    CDelayCallBack::AddDelayCallBack(o, c.first, "n", Globals().Function("a"), {});
    if (c.second >= 0) {
        // The first delay has already run for one frame when the second call replaces it, and that
        // frame is not part of the count below.
        Frames(1);
        CDelayCallBack::AddDelayCallBack(o, c.second, "n", Globals().Function("b"), {});
    }
    // Counted from the last arming. The limit of 30 frames (0.5 s) ends the loop for the delays
    // that never fire and lies well above the longest expected wait of 11.
    int frames = 0;
    while (frames < 30 && Globals().Get<int>("count") == 0) {
        Frames(1);
        ++frames;
    }
    if (c.framesToFire < 0) {
        EXPECT_EQ(Globals().Get<int>("count"), 0);
        return;
    }
    EXPECT_EQ(frames, c.framesToFire);
    EXPECT_EQ(Globals().Get<std::string>("which"), c.fired);
    // Another half second would reveal a repeat, or the replaced callback firing after all.
    Frames(30);
    EXPECT_EQ(Globals().Get<int>("count"), 1);
    // Arming again reuses the component that is there instead of adding another.
    EXPECT_EQ(o->FindComponents<CDelayCallBack>().size(), 1u);
}

// At 60 fps, 10/60 + 0.001 s is just missed by frame 10 and reached by frame 11. For the
// replacement, 0.09 s is 5.4 frames, so `b` fires on the sixth; had the first delay survived, `a`
// would have fired earlier.
INSTANTIATE_TEST_SUITE_P(Rules, DelayRuleTest,
                         ::testing::Values(DelayCase{"zero", 0.0f, -1, -1, ""}, DelayCase{"negative", -1.0f, -1, -1, ""},
                                           DelayCase{"shorterThanAFrame", 0.001f, -1, 1, "a"},
                                           DelayCase{"tenFrames", 10.0f / 60.0f + 0.001f, -1, 11, "a"},
                                           DelayCase{"secondReplacesFirst", 0.05f, 0.09f, 6, "b"}));

}  // namespace

namespace {

// A component that already fired once is armed again inside a frame, before or after its own
// step (through a phase hook): it counts from the next frame on, like a new component.
struct RearmCase {
    // Becomes the suffix of the test's name through the generator below, so it may hold only
    // letters, digits and underscores.
    const char* name;
    Platform::FramePhase armIn;
    float delay;
    int framesToFire;  // counted after the arming frame
};

class DelayRearmTest : public ScriptGameTest, public ::testing::WithParamInterface<RearmCase> {};

TEST_P(DelayRearmTest, AReusedComponentCountsFromTheNextFrame) {
    UseGame("main");
    CLuaMgr::Instance().Init();
    ASSERT_TRUE(CLuaMgr::Instance().GetLuaEnv()->RunChunk("count = 0 function a() count = count + 1 end", "chunk"));
    auto o = Platform::SceneObject::Create("holder");
    CDelayCallBack::AddDelayCallBack(o, 0.001f, "n", Globals().Function("a"), {});
    Platform::Engine& engine = Platform::Engine::Current();
    // 1/64 is exact in binary, so eight steps add up to exactly 0.125 and the expected count does
    // not hang on rounding.
    const float dt = 1.0f / 64.0f;
    engine.StepFrames(2, dt);
    ASSERT_EQ(Globals().Get<int>("count"), 1);  // idle now, reused below

    const RearmCase& c = GetParam();
    bool armed = false;
    // The hook runs whenever its phase comes round; the flag limits it to one arming.
    Platform::HookId hook = engine.AddPhaseHook(c.armIn, [&] {
        if (armed) return;
        armed = true;
        CDelayCallBack::AddDelayCallBack(o, c.delay, "n", Globals().Function("a"), {});
    });
    engine.Step(dt);  // the arming frame
    // The hook refers to locals of this test, so it must be gone before they are.
    engine.RemovePhaseHook(hook);
    // Even the 0.01 s delay, shorter than this 0.0156 s frame, has to wait for the next one.
    EXPECT_EQ(Globals().Get<int>("count"), 1) << "fired in the arming frame";
    int frames = 0;
    // The count is 1 from the first firing, so the loop waits for it to change to 2.
    while (frames < 30 && Globals().Get<int>("count") == 1) {
        engine.Step(dt);
        ++frames;
    }
    EXPECT_EQ(frames, c.framesToFire);
    EXPECT_EQ(o->FindComponents<CDelayCallBack>().size(), 1u);
}

// 0.125 s is eight steps of 1/64 s. Counting the arming frame as well would give 7 for the Input
// case, so equal numbers in both phases show that it is left out.
INSTANTIATE_TEST_SUITE_P(
    Orders, DelayRearmTest,
    ::testing::Values(RearmCase{"shortBeforeItsStep", Platform::FramePhase::Input, 0.01f, 1},
                      RearmCase{"shortAfterItsStep", Platform::FramePhase::LateUpdate, 0.01f, 1},
                      RearmCase{"eighthBeforeItsStep", Platform::FramePhase::Input, 0.125f, 8},
                      RearmCase{"eighthAfterItsStep", Platform::FramePhase::LateUpdate, 0.125f, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
