// The SDK bridges against Java host classes in a real VM.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "TestJvm.h"
#include "platform/host/JniHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"

using namespace Platform;

namespace {

// Both bridges share one callback; the name in the table tells their answers apart.
constexpr const char* kScript = R"(
got = {}
ads = { name = 'ads' }
login = { name = 'login' }
function onSdk(t, text) got[#got + 1] = t.name .. ':' .. text end
function joined() return table.concat(got, '\n') end
)";

class SdkJvmTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& host = NativeHost::Current();
        host.SetClassPackage(QuonTest::kTestHostPackage);
        host.SetBackend(JniHost::For(host, QuonTest::TestJvm()));
        // The answer is ignored. The tests compare the whole record with an exact text, so entries
        // of an earlier test must not be left in it.
        Received();
        env = LuaEnvironment::Create();
        ASSERT_TRUE(env->RunChunk(kScript, "game"));
    }
    void TearDown() override {
        env.reset();
        Engine::Reset();  // first, so the VM's warnings of the reset are read too
        // Text that the VM printed during the test or its teardown fails the test, even when its
        // own expectations held.
        EXPECT_EQ(QuonTest::TakeJvmOutput(), "");
    }
    void Run(const std::string& chunk) {
        LuaResult r = env->RunChunk(chunk, "test");
        ASSERT_TRUE(r) << r.Describe();
    }
    std::string Got() { return ScriptTable::Globals(*env).Function("joined").CallFor<std::string>().value.value_or("?"); }
    std::string Received() {
        auto& host = NativeHost::Current();
        return host.CallForString(host.ActivityClass(), "Received");
    }
    // Frames until the scripts hold `lines` results; the host answers from its own threads.
    bool WaitForResults(size_t lines) {
        // Messages are delivered inside Step, so waiting without stepping would never see them.
        // 1000 rounds with a 2 ms sleep give up after two seconds or a little more.
        for (int i = 0; i < 1000; ++i) {
            std::string g = Got();
            // n results are joined by n - 1 line breaks, hence the + 1. The empty text is checked
            // first, as it would otherwise count as one result.
            if (!g.empty() && static_cast<size_t>(std::count(g.begin(), g.end(), '\n') + 1) >= lines) return true;
            Engine::Current().Step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    LuaEnvironmentPtr env;
};

TEST_F(SdkJvmTest, AdsAndLoginAnswerFromJavaThreadsToTheirListeners) {
    LogCapture log;
    Run("CYomiraAdSDK.InitSDK(ads, onSdk) CYomiraLoginSDK.InitSDK(login, onSdk)"
        "CYomiraAdSDK.ShowAd()");
    // The answers come from Java threads, so each call waits for its result before the next is
    // made; otherwise the order in Got() could vary from run to run.
    ASSERT_TRUE(WaitForResults(1));
    Run("CYomiraLoginSDK.Login()");
    ASSERT_TRUE(WaitForResults(2));
    Run("CYomiraLoginSDK.Logout()");
    ASSERT_TRUE(WaitForResults(3));
    EXPECT_EQ(Got(), "ads:adClosed|reward=1\nlogin:uid=1001;token=t0k3n;玩家😀\nlogin:logout");
    EXPECT_EQ(Received(), "ShowAd()\nLogin()\nLogout()");
    // 21 ASCII characters, 2 for 玩家 and 2 for the emoji, which is a surrogate pair in UTF-16.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Pelmo  ListenCallBack : <25 chars>"));
    for (const std::string& line : log.Messages()) EXPECT_EQ(line.find("t0k3n"), std::string::npos) << line;
}

TEST_F(SdkJvmTest, EventBridgesAndDeviceServicesReachTheirHostClasses) {
    // The first height is read while the host still answers "88". Then 'tall' makes the next read
    // raise, and pcall turns that error and the Java exception into values so that the chunk runs
    // on to its last line, which puts "88" back.
    Run(R"(
        CYomiraStatisticsSDK.CustomEvent('yomira_game_init;initname,s,启动游戏,initid,n,1')
        CAppsFlyerSDK.Purchase('{"usd":0.99}') CUmengSDK.FailLevel('关卡 7')
        CUtility.NativeCopyText('复制 😀') CUtility.GoToAppSetting()
        height = CNativeBridgeSDK.GetPhoneTopHeight()
        CUtility.CallNativeFunc('quon.testhost.MainActivity', 'SetNotchHeight', 'tall')
        ok, err = pcall(CNativeBridgeSDK.GetPhoneTopHeight)
        ok2, err2 = pcall(CUtility.CallNativeFunc, 'quon.testhost.MainActivity', 'Fail', 'from script')
        CUtility.CallNativeFunc('quon.testhost.MainActivity', 'SetNotchHeight', '88')
    )");
    // The names on the two sides differ: CYomiraStatisticsSDK arrives at CYomiraEventSDK,
    // CUmengSDK at CUMengSDK and NativeCopyText as CopyText. The texts must survive the way
    // through Java strings, the emoji included.
    EXPECT_EQ(Received(), "CYomiraEventSDK.CustomEvent(yomira_game_init;initname,s,启动游戏,initid,n,1)\n"
                          "CAppsFlyerSDK.Purchase({\"usd\":0.99})\nCUMengSDK.FailLevel(关卡 7)\n"
                          "CopyText(复制 😀)\nGoToAppSetting()");
    auto globals = ScriptTable::Globals(*env);
    EXPECT_EQ(globals.Get<lua_Integer>("height"), 88);
    // A missing global doesn't equal false, so this also proves that pcall returned and stored its
    // status.
    EXPECT_EQ(globals.Get<bool>("ok"), false);
    EXPECT_NE(globals.Get<std::string>("err").value_or("").find("not a 32-bit decimal integer: \"tall\""), std::string::npos);
    // The class and message of the Java exception must come through C++ into the Lua error text.
    EXPECT_NE(globals.Get<std::string>("err2").value_or("").find("threw java.lang.IllegalStateException: from script"),
              std::string::npos)
        << globals.Get<std::string>("err2").value_or("");
}

}  // namespace
