/*
 * Runs host calls through JniHost into Java test classes in a real VM, and checks calls, errors,
 * text, reference and thread handling, and messages posted back. The fixture puts a JniHost behind
 * the current NativeHost; tests then call Java through the host and read what Java recorded with
 * Received(). Messages travel the other way: Listener components append them to g_Received when
 * the engine steps a frame. The VM outlives each test, so SetUp drains the Java call record and
 * the captured VM output, and TearDown requires that the VM printed nothing since.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestJvm.h"
#include "platform/host/JniHost.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

// Entries read object:method:payload in delivery order. The list outlives a test, so SetUp clears
// it.
std::vector<std::string> g_Received;

struct Listener : Component, HostMessageReceiver {
    void OnHostMessage(std::string_view method, const std::string& payload) override {
        g_Received.push_back(Name() + ":" + std::string(method) + ":" + payload);
    }
};

class JniHostTest : public ::testing::Test {
protected:
    // The class package is set first because ActivityClass() builds its name from it, and the
    // backend must be in place before the call that empties the Java record.
    void SetUp() override {
        g_Received.clear();
        host.SetClassPackage(QuonTest::kTestHostPackage);
        auto backend = JniHost::For(host, QuonTest::TestJvm());
        // The host takes ownership on the next line, so the raw pointer is taken first; it is good
        // only while this backend stays installed.
        jni = backend.get();
        host.SetBackend(std::move(backend));
        activity = host.ActivityClass();
        host.CallForString(activity, "Received");  // forget earlier tests' calls
        QuonTest::TakeJvmOutput();
    }
    void TearDown() override {
        Engine::Reset();  // first, so the VM's warnings of the reset are read too
        EXPECT_EQ(QuonTest::TakeJvmOutput(), "") << "the VM warned (JNI checks)";
    }
    std::string Received() { return host.CallForString(activity, "Received"); }
    // Java threads post in their own time, so this steps frames with a 2 ms sleep between them, at
    // most 500 times (about a second or more). It returns false on a timeout instead of hanging.
    bool StepUntil(size_t messages) {
        for (int i = 0; i < 500 && g_Received.size() < messages; ++i) {
            Engine::Current().Step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return g_Received.size() >= messages;
    }

    // gtest builds a new fixture for each test, so this reference is bound again after the
    // previous TearDown reset the engine.
    NativeHost& host = NativeHost::Current();
    JniHost* jni = nullptr;
    std::string activity;
};

// The four shapes are a void or a String result, each with one String argument or none.
TEST_F(JniHostTest, CallsTheFourShapesWithTheArgumentOrNone) {
    host.Call(activity, "CopyText", "copied");
    // An empty text is still an argument: it picks the one-argument CopyText, and the record shows
    // it as CopyText() with nothing between the brackets.
    host.Call(activity, "CopyText", "");
    host.Call(activity, "GoToAppSetting");
    host.Call(host.ClassName("CUMengSDK"), "StartLevel", "3");
    EXPECT_EQ(host.CallForString(activity, "Echo", "back"), "back");
    EXPECT_EQ(host.CallForString(activity, "GetIPhoneNotchScreenHeight"), "88");
    EXPECT_EQ(host.CallForString(activity, "Nothing"), "") << "a null string reads as empty";
    EXPECT_EQ(Received(), "CopyText(copied)\nCopyText()\nGoToAppSetting()\nCUMengSDK.StartLevel(3)");
}

TEST_F(JniHostTest, MissingClassesMethodsAndShapesAndJavaExceptionsBecomeNativeCallErrors) {
    // arg and wantsString together pick the Java signature: nullopt gives (), a text gives
    // (Ljava/lang/String;), and wantsString turns the V result into a String.
    struct Case {
        std::string cls, method;
        HostArg arg;
        bool wantsString;
        std::string message;
    };
    const std::string missing = host.ClassName("Nope");
    const std::vector<Case> cases = {
        {missing, "X", std::nullopt, false, "native host class not found: " + missing + " (java.lang.ClassNotFoundException: " + missing + ")"},
        {activity, "NoSuch", std::nullopt, false, "static method not found: " + activity + ".NoSuch()V (java.lang.NoSuchMethodError: NoSuch)"},
        // GoToAppSetting takes no argument; an empty text is an argument, so this shape is missing.
        {activity, "GoToAppSetting", "", false, "static method not found: " + activity + ".GoToAppSetting(Ljava/lang/String;)V"},
        {activity, "CopyText", "x", true, "static method not found: " + activity + ".CopyText(Ljava/lang/String;)Ljava/lang/String;"},
        {activity, "Fail", "broken 坏了", false, activity + ".Fail threw java.lang.IllegalStateException: broken 坏了"},
        {activity, "Echo", std::string("\xff\xfe", 2), true, "a host call's argument is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        try {
            c.wantsString ? (void)host.CallForString(c.cls, c.method, c.arg) : host.Call(c.cls, c.method, c.arg);
            ADD_FAILURE() << c.method << " did not throw";
        } catch (const NativeCallError& e) {
            // rfind from position 0 can match only at the start, so this is a prefix test: text
            // that follows the expected message does not matter.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // No exception is left pending: the next call works.
    EXPECT_EQ(host.CallForString(activity, "Echo", "still fine"), "still fine");
}

TEST_F(JniHostTest, TextCrossesAsUtf16BothWays) {
    // Mixes ASCII, Chinese and characters beyond U+FFFF. JNI's own UTF calls use modified UTF-8,
    // which has no four-byte form, so the last kind would not survive plain UTF-8 handed to them.
    const std::string text = "yomira_game_init;initname,s,启动游戏,initid,n,1 😀𝄞";
    EXPECT_EQ(host.CallForString(activity, "Echo", text), text);
    // 中 is one UTF-16 unit, 4e2d. 😀 is U+1F600, a surrogate pair: less 0x10000 it leaves 0xF600,
    // whose upper bits give d83d and lower ten bits de00.
    EXPECT_EQ(host.CallForString(activity, "Units", "中😀"), "4e2d d83d de00");
    // Java may hand back an unpaired surrogate: it becomes U+FFFD.
    EXPECT_EQ(host.CallForString(activity, "Special"), "中😀\xEF\xBF\xBDx");
    host.Call(host.ClassName("CYomiraEventSDK"), "CustomEvent", text);
    EXPECT_EQ(Received(), "CYomiraEventSDK.CustomEvent(" + text + ")");
}

TEST_F(JniHostTest, ManyCallsHoldNoLocalReferences) {
    // The checked JNI warns once the thread's live local references pass the capacity it asked
    // for by a margin (in JDK 17 it takes some 50); prove that it does here, then that 100,000
    // calls leave nothing behind.
    JNIEnv* env = jni->Env();
    ASSERT_EQ(env->PushLocalFrame(16), 0);
    // Each string stays referenced until the frame is popped, so 64 are live in a frame that asked
    // for 16.
    for (int i = 0; i < 64; ++i) env->GetStringLength(env->NewStringUTF("leak"));
    env->PopLocalFrame(nullptr);
    // Later JDK 17 updates (17.0.21 on amd64 and arm64 alike) no longer print that warning:
    // without it this test cannot see a leak, so it says so rather than pass on nothing.
    if (QuonTest::TakeJvmOutput().find("WARNING: JNI local refs: ") == std::string::npos)
        GTEST_SKIP() << "this VM's checked JNI does not warn about local references past capacity";

    // The frame stays open across all 200,000 calls, so even one reference left by every call
    // would soon pass its capacity.
    ASSERT_EQ(env->PushLocalFrame(16), 0);
    for (int i = 0; i < 100000; ++i) {
        host.CallForString(activity, "Echo", "x");
        host.Call(activity, "SetNotchHeight", "88");
    }
    // A cheap checked call while the frame is still open lets the checks run once more before the
    // pop frees whatever was held.
    env->GetVersion();
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(QuonTest::TakeJvmOutput(), "");
}

TEST_F(JniHostTest, AThreadIsAttachedOnceAndCallsFromOtherThreadsAreRefused) {
    std::vector<std::string> names;
    std::string refused;
    std::thread worker([&] {
        // A thread the VM has not seen: the host attaches it for its life.
        JniHost own(QuonTest::TestJvm(), std::make_shared<HostInbox>(), host.ClassName(JniHost::kMessagesClassName));
        // Three calls with one thread name show a single attachment; attaching anew for each call
        // would make a new Java thread each time.
        for (int i = 0; i < 3; ++i) names.push_back(own.CallStaticString(activity, "ThreadName", std::nullopt));
    });
    worker.join();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[1], names[2]);
    EXPECT_NE(names[0], host.CallForString(activity, "ThreadName"));

    // This thread uses the host made on the test thread. The error is caught inside the thread,
    // since an exception leaving a std::thread function ends the process.
    std::thread other([&] {
        try {
            host.Call(activity, "GoToAppSetting");
        } catch (const NativeCallError& e) {
            refused = e.what();
        }
    });
    other.join();
    EXPECT_EQ(refused, "host calls run on the thread that made the JNI host");
    // GoToAppSetting is normally recorded, so an empty record shows the refused call never reached
    // Java.
    EXPECT_EQ(Received(), "");
}

TEST_F(JniHostTest, JavaThreadsPostMessagesThatTheFrameDelivers) {
    auto ad = SceneObject::Create("CYomiraAdSDK");
    ad->AddComponent<Listener>();
    auto login = SceneObject::Create("CYomiraLoginSDK");
    login->AddComponent<Listener>();
    // ShowAd is called first but its message is expected second: it is posted some time after the
    // call returns, while PostNow posts during its call.
    host.Call(activity, "ShowAd");
    host.Call(activity, "PostNow", "CYomiraLoginSDK|中文 😀");
    EXPECT_TRUE(g_Received.empty()) << "nothing is delivered off the frame";
    // Waiting by message count, not by a set number of frames, lets the late message arrive
    // whenever its thread posts it.
    ASSERT_TRUE(StepUntil(2));
    EXPECT_EQ(g_Received, (std::vector<std::string>{"CYomiraLoginSDK:ListenCallBack:中文 😀",
                                                    "CYomiraAdSDK:ListenCallBack:adClosed|reward=1"}));
}

}  // namespace
