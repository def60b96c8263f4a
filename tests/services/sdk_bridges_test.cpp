/*
 * Runs Lua chunks against the SDK bridges with the desktop host in place of a device. Outbound
 * calls go from a script through a bridge to a method registered on host.Desktop(), where the test
 * records what arrived. Inbound text goes the other way: PostMessage queues it, Engine::Step
 * delivers it to the scene object of that name, and its listener calls the Lua function given to
 * InitSDK. The Lua callbacks append to the global table got, which the tests read back as one
 * string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/Scene.h"
#include "services/CYomiraAdSDK.h"
#include "services/CYomiraLoginSDK.h"

using namespace Platform;

namespace {

// The callbacks write t.name before the text, so a result also shows that the table given to
// InitSDK came back as the first argument. onLogin2 adds 'second' to tell a replaced callback from
// the first one.
constexpr const char* kScript = R"(
got = {}
ads = { name = 'ads' }
login = { name = 'login' }
function onAd(t, text) got[#got + 1] = t.name .. ':' .. text end
function onLogin(t, text) got[#got + 1] = t.name .. ':' .. text end
function onLogin2(t, text) got[#got + 1] = 'second ' .. t.name .. ':' .. text end
function joined() return table.concat(got, '\n') end
)";

class SdkBridgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = LuaEnvironment::Create();
        ASSERT_TRUE(env->RunChunk(kScript, "game"));
    }
    void TearDown() override { env.reset(); }
    // The ASSERT leaves this helper only, so after a failed chunk the test is marked failed but
    // its body runs on.
    void Run(const std::string& chunk) {
        LuaResult r = env->RunChunk(chunk, "test");
        ASSERT_TRUE(r) << r.Describe();
    }
    // Hands back the result unchecked, for chunks that are expected to raise.
    LuaResult Try(const std::string& chunk) { return env->RunChunk(chunk, "test"); }
    // "?" stands for a failed call to joined(), which keeps it apart from "", the answer when no
    // callback has run yet.
    std::string Got() { return ScriptTable::Globals(*env).Function("joined").CallFor<std::string>().value.value_or("?"); }
    // Counts scene roots of that name; 2 would mean that a repeated InitSDK made a second listener
    // object.
    int Count(const std::string& name) {
        int n = 0;
        for (const auto& root : Scene::Current().Roots()) n += root->Name() == name;
        return n;
    }
    NativeHost& host = NativeHost::Current();
    LuaEnvironmentPtr env;
};

TEST_F(SdkBridgesTest, OutboundCallsReachTheTablesHostClassesMethodsAndArguments) {
    auto& desktop = host.Desktop();
    const std::string activity = host.ActivityClass();
    std::vector<std::string> received;
    auto record = [&](const std::string& cls, const std::string& method) {
        // cls and method are copied because the handler runs long after record's parameters are
        // gone; received is taken by reference, as it lives as long as the test body.
        desktop.AddMethod(host.ClassName(cls), method, [&received, cls, method](const std::string& s) {
            received.push_back(cls + "." + method + "(" + s + ")");
        });
    };
    for (const char* m : {"CustomEvent", "RegisterComplete", "LoginEvent", "GuideComplete", "AdView", "Purchase"})
        record("CAppsFlyerSDK", m);
    for (const char* m : {"CustomEvent", "StartLevel", "FinishLevel", "FailLevel"}) record("CUMengSDK", m);
    for (const char* m : {"ShowAd", "Login", "Logout"})
        desktop.AddMethod(activity, m, [&received, m] { received.push_back(std::string("activity.") + m + "()"); });
    desktop.AddMethod(activity, "GetIPhoneNotchScreenHeight", [] { return std::string("88"); });

    // InitSDK and StoreScore are called here but have no entry in the expected list, and the loop
    // at the end requires a registered method behind each recorded call, so these bridges must not
    // call the host.
    Run(R"(
        CAppsFlyerSDK.InitSDK() CUmengSDK.InitSDK() CNativeBridgeSDK.StoreScore()
        CAppsFlyerSDK.CustomEvent('evt;a,s,中文,b,n,1') CAppsFlyerSDK.RegisterComplete('r')
        CAppsFlyerSDK.LoginEvent('l') CAppsFlyerSDK.GuideComplete('g') CAppsFlyerSDK.AdView('')
        CAppsFlyerSDK.Purchase('9.99')
        CUmengSDK.CustomEvent('u') CUmengSDK.StartLevel('1') CUmengSDK.FinishLevel('2') CUmengSDK.FailLevel('3')
        CYomiraAdSDK.ShowAd() CYomiraLoginSDK.Login() CYomiraLoginSDK.Logout()
        height = CNativeBridgeSDK.GetPhoneTopHeight()
    )");
    // Comparing the whole vector pins the order and the count as well as the texts. AdView('')
    // shows up as "AdView()" because its handler received an empty string, which is still an
    // argument.
    EXPECT_EQ(received, (std::vector<std::string>{
                            "CAppsFlyerSDK.CustomEvent(evt;a,s,中文,b,n,1)", "CAppsFlyerSDK.RegisterComplete(r)",
                            "CAppsFlyerSDK.LoginEvent(l)", "CAppsFlyerSDK.GuideComplete(g)", "CAppsFlyerSDK.AdView()",
                            "CAppsFlyerSDK.Purchase(9.99)", "CUMengSDK.CustomEvent(u)", "CUMengSDK.StartLevel(1)",
                            "CUMengSDK.FinishLevel(2)", "CUMengSDK.FailLevel(3)", "activity.ShowAd()",
                            "activity.Login()", "activity.Logout()"}));
    auto height = ScriptTable::Globals(*env).Get<lua_Integer>("height");
    ASSERT_TRUE(height);
    EXPECT_EQ(*height, 88);
    // The no-argument calls pass no argument at all; the Umeng bridge reaches the capital-M class.
    for (const HostCall& c : desktop.Calls()) {
        if (c.method == "ShowAd" || c.method == "Login" || c.method == "Logout" || c.method == "GetIPhoneNotchScreenHeight") {
            EXPECT_EQ(c.arg, std::nullopt) << c.method;
        }
        EXPECT_NE(c.className, host.ClassName("CUmengSDK"));
        EXPECT_TRUE(c.found) << c.className << "." << c.method;
    }
}

TEST_F(SdkBridgesTest, TheNotchHeightIsParsedAsADecimalIntegerOrRaises) {
    // The handler reads this variable by reference, so one registration serves all the cases.
    std::string answer;
    host.Desktop().AddMethod(host.ActivityClass(), "GetIPhoneNotchScreenHeight", [&] { return answer; });
    struct Case {
        std::string text;
        std::optional<int> height;
    };
    // Surrounding white space and a sign are accepted. 2147483647 is the largest 32-bit value; one
    // more must raise, not wrap round to a negative height. Trailing text, fractions and
    // hexadecimal raise too.
    for (const Case& c : std::vector<Case>{{"88", 88}, {"0", 0}, {" 42\n", 42}, {"-3", -3}, {"+7", 7},
                                           {"2147483647", 2147483647}, {"", {}}, {"8.5", {}}, {"88px", {}},
                                           {"2147483648", {}}, {"abc", {}}, {"0x10", {}}}) {
        answer = c.text;
        LuaResult r = Try("height = CNativeBridgeSDK.GetPhoneTopHeight()");
        if (c.height) {
            ASSERT_TRUE(r) << c.text << ": " << r.message;
            EXPECT_EQ(ScriptTable::Globals(*env).Get<lua_Integer>("height"), *c.height) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_NE(r.message.find("not a 32-bit decimal integer"), std::string::npos) << r.message;
        }
    }
    // A host without the method: its failure reaches the script too.
    host.Desktop().Clear();
    // Clear() has dropped the activity class with its methods, so the error speaks of the class
    // and not of the method.
    LuaResult r = Try("CYomiraAdSDK.ShowAd()");
    ASSERT_FALSE(r);
    EXPECT_NE(r.message.find("native host class not found"), std::string::npos) << r.message;
}

TEST_F(SdkBridgesTest, HostMessagesReachTheRegisteredFunctionOnlyAfterInitSDK) {
    // No listener object exists yet, so the step drops this text. It isn't kept for later either:
    // the exact comparison after InitSDK would show "too early".
    host.PostMessage("CYomiraAdSDK", "too early");
    Engine::Current().Step(1.0f / 60);
    EXPECT_EQ(Got(), "");
    EXPECT_EQ(Count("CYomiraAdSDK"), 0);

    Run("CYomiraAdSDK.InitSDK(ads, onAd)");
    EXPECT_EQ(Count("CYomiraAdSDK"), 1);
    ASSERT_TRUE(Framework::CYomiraAdSDK::m_Go);
    // A listener destroyed with its scene would leave later host messages without a receiver.
    EXPECT_TRUE(Framework::CYomiraAdSDK::m_Go->IsKeptAcrossSceneLoads());
    host.PostMessage("CYomiraAdSDK", "closed|reward=1");
    // Addressed to an object that doesn't exist; it must not end up at the ad listener.
    host.PostMessage("CYomiraLoginSDK", "not registered");
    Engine::Current().Step(1.0f / 60);
    EXPECT_EQ(Got(), "ads:closed|reward=1");
    // Scripts may call the listener themselves.
    Run("SceneObject.Find('CYomiraAdSDK'):FindComponent('CYomiraAdSDK'):ListenCallBack('by script')");
    EXPECT_EQ(Got(), "ads:closed|reward=1\nads:by script");
}

TEST_F(SdkBridgesTest, TheLoginBridgeLogsItsInitOnceAndNeverThePayload) {
    // Opened before InitSDK runs, so that the init line is captured.
    LogCapture log;
    // The second call must swap the callback and keep the one object, without logging its init
    // again.
    Run("CYomiraLoginSDK.InitSDK(login, onLogin) CYomiraLoginSDK.InitSDK(login, onLogin2)");
    EXPECT_EQ(Count("CYomiraLoginSDK"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Pelmo yomira init"), 1u);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Pelmo yomira init"}));

    const std::string payload = "uid=1001;token=s3cr3t;名前😀";  // 26 UTF-16 units: the emoji is two
    host.PostMessage("CYomiraLoginSDK", payload);
    Engine::Current().Step(1.0f / 60);
    EXPECT_EQ(Got(), "second login:" + payload);
    // The count is in UTF-16 units: 22 ASCII characters, 2 for 名前 and 2 for the emoji make 26. The
    // same text has 32 UTF-8 bytes and 25 code points, so a count of another kind would fail here.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Pelmo  ListenCallBack : <26 chars>"));
    for (const std::string& line : log.Messages()) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST_F(SdkBridgesTest, AFailingScriptCallbackIsLoggedAndTheNextStillArrives) {
    Run("CYomiraAdSDK.InitSDK(ads, function(t, text) if text == 'bad' then error('script broke') end onAd(t, text) end)");
    LogCapture log;
    // Both messages are queued before a single step, so the error raised by the first must not
    // stop the delivery of the second within that step.
    host.PostMessage("CYomiraAdSDK", "bad");
    host.PostMessage("CYomiraAdSDK", "good");
    Engine::Current().Step(1.0f / 60);
    EXPECT_EQ(Got(), "ads:good");
    // ASSERT, since the next line indexes the list.
    ASSERT_EQ(log.Messages(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Messages(LogLevel::Error)[0].find("script broke"), std::string::npos);
}

}  // namespace
