/*
 * Checks that the statistics bridge hands its event text unchanged to the CustomEvent method of
 * the host class CYomiraEventSDK, from C++ and from Lua alike, and that a failed host call comes
 * out as an exception.
 */
#include <gtest/gtest.h>

#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/lua/LuaEnvironment.h"
#include "services/CYomiraStatisticsSDK.h"

using Framework::CYomiraStatisticsSDK;

namespace {

class StatisticsTest : public ::testing::Test {};

TEST_F(StatisticsTest, CustomEventCallsTheHostClassWithTheTextUnchanged) {
    auto& host = Platform::NativeHost::Current();
    std::vector<std::string> events;
    host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent",
                             [&](const std::string& e) { events.push_back(e); });
    CYomiraStatisticsSDK::InitSDK();
    CYomiraStatisticsSDK::CustomEvent("yomira_game_init;initname,s,启动游戏,initid,n,1");
    CYomiraStatisticsSDK::CustomEvent("");
    EXPECT_EQ(events, (std::vector<std::string>{"yomira_game_init;initname,s,启动游戏,initid,n,1", ""}));
    // InitSDK ran as well, yet just the two events are recorded, so it makes no host call. ASSERT
    // guards the indexing below.
    ASSERT_EQ(host.Desktop().Calls().size(), 2u);
    EXPECT_EQ(host.Desktop().Calls()[0].className, host.ClassName("CYomiraEventSDK"));
    EXPECT_TRUE(host.Desktop().Calls()[1].arg.has_value()) << "an empty text is an argument, not none";

    // Scripts reach the same bridge.
    auto env = Platform::LuaEnvironment::Create();
    ASSERT_TRUE(env->RunChunk("CYomiraStatisticsSDK.InitSDK() CYomiraStatisticsSDK.CustomEvent('from lua')", "chunk"));
    EXPECT_EQ(events.back(), "from lua");
}

TEST_F(StatisticsTest, AFailingHostCallReachesTheCaller) {
    // This test registers no host method, so the call fails in the host and the bridge must let
    // NativeCallError through.
    EXPECT_THROW(CYomiraStatisticsSDK::CustomEvent("x"), Platform::NativeCallError);
}

}  // namespace
