/*
 * Checks message delivery and outgoing host calls without a Java VM. Messages posted from any
 * thread wait in the inbox until Engine::Step hands them to receivers by object name; Listener
 * writes deliveries and updates into g_Events, so one list shows their order. Outgoing calls go to
 * the current backend: the desktop one looks up methods registered by the test and keeps a record
 * of calls, and a custom one can take its place until the engine is reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/DesktopHost.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

std::vector<std::string> g_Events;  // what receivers and per-frame steps saw, in order

// The tag tells apart objects that share a name. The event is recorded before the payload is acted
// on, so a delivery that throws still shows in g_Events.
struct Listener : Component, HostMessageReceiver {
    std::string tag;
    void OnHostMessage(std::string_view method, const std::string& payload) override {
        g_Events.push_back(tag + ":" + std::string(method) + ":" + payload);
        // Posts to its own object while delivery is under way, to show that such a message waits
        // for the next frame.
        if (payload == "again") NativeHost::Current().PostMessage(Name(), "next frame");
        if (payload == "fail") throw std::runtime_error("receiver failed");
    }
    void OnUpdate() override { g_Events.push_back(tag + ":update"); }
};

class NativeHostTest : public ::testing::Test {
protected:
    void SetUp() override { g_Events.clear(); }
    Listener* Make(const std::string& name, const std::string& tag, Handle<SceneObject> parent = nullptr) {
        auto o = SceneObject::Create(name);
        if (parent) o->SetParent(parent);
        auto* l = o->AddComponent<Listener>();
        l->tag = tag;
        return l;
    }
    void Frame() { Engine::Current().Step(0.02f); }
};

TEST_F(NativeHostTest, MessagesFromAnyThreadArriveBeforeTheFramesUpdates) {
    Make("CYomiraLoginSDK", "login");
    // Each thread holds its own shared_ptr to the inbox, so the posting threads need not go
    // through NativeHost::Current().
    std::shared_ptr<HostInbox> inbox = NativeHost::Current().Inbox();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([inbox, t] {
            for (int i = 0; i < 50; ++i) inbox->Post("CYomiraLoginSDK", "ListenCallBack", std::to_string(t));
        });
    for (auto& th : threads) th.join();
    EXPECT_TRUE(g_Events.empty());  // nothing is delivered off the frame
    Frame();
    // Four threads of 50 posts make 200 deliveries, plus one update. The update must come last;
    // the order between threads is left open, so only the first entry's prefix is checked.
    ASSERT_EQ(g_Events.size(), 201u);
    EXPECT_EQ(g_Events.back(), "login:update");
    EXPECT_EQ(g_Events.front().rfind("login:ListenCallBack:", 0), 0u);
    EXPECT_EQ(inbox->Size(), 0u);
}

TEST_F(NativeHostTest, DeliveryIsByExactNameToTheFirstActiveObject) {
    auto root = SceneObject::Create("Root");
    // Made first under the wanted name, so delivery has to pass over it for being switched off,
    // not for its place.
    Make("CYomiraAdSDK", "inactive")->Object().SetSwitchedOn(false);
    Make("CYomiraAdSDK", "child", root);
    Make("CYomiraAdSDK", "later");
    Make("cyomiraadsdk", "lower");
    Frame();
    // Drops the updates of the first frame, so that entry 0 below must come from the next one.
    g_Events.clear();

    LogCapture log;
    NativeHost::Current().PostMessage("CYomiraAdSDK", "token=secret");
    NativeHost::Current().PostMessage("Root/CYomiraAdSDK", "path");  // names are not paths
    NativeHost::Current().PostMessage("Root", "no receiver");
    Frame();
    ASSERT_GE(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0], "child:ListenCallBack:token=secret");
    // The active listeners also log updates, so only deliveries are counted: one message reaches
    // one object, not every object of that name.
    EXPECT_EQ(std::count_if(g_Events.begin(), g_Events.end(), [](auto& e) { return e.find("ListenCallBack") != std::string::npos; }), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "host message ListenCallBack to missing object Root/CYomiraAdSDK"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "host message ListenCallBack has no receiver on Root"));
    // The payload may be a login token, so the log lines name the method and the object but must
    // not carry the text.
    for (const auto& m : log.Messages()) EXPECT_EQ(m.find("secret"), std::string::npos);
}

TEST_F(NativeHostTest, MessagesPostedDuringDeliveryWaitAndAFailingReceiverIsLogged) {
    Make("Sdk", "sdk");
    LogCapture log;
    NativeHost::Current().PostMessage("Sdk", "again");
    NativeHost::Current().PostMessage("Sdk", "fail");
    NativeHost::Current().PostMessage("Sdk", "after");
    Frame();
    // The reply to \"again\" is absent here because messages posted during delivery wait a frame;
    // otherwise a receiver that answers itself could keep one frame going forever. The throw costs
    // only its own message: the next one and the update still run.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"sdk:ListenCallBack:again", "sdk:ListenCallBack:fail",
                                                  "sdk:ListenCallBack:after", "sdk:update"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "receiver failed"));
    g_Events.clear();
    Frame();
    EXPECT_EQ(g_Events.front(), "sdk:ListenCallBack:next frame");
}

TEST_F(NativeHostTest, DesktopCallsMatchTheMethodsShapeAndAreRecorded) {
    auto& host = NativeHost::Current();
    auto& desktop = host.Desktop();
    const std::string cls = host.ClassName("CUMengSDK");
    EXPECT_EQ(cls, std::string(host.ClassPackage()) + ".CUMengSDK");
    std::vector<std::string> got;
    // The callable's own signature sets the method's shape: this one takes a text and returns
    // nothing, the next takes nothing and returns a text.
    desktop.AddMethod(cls, "StartLevel", [&](const std::string& s) { got.push_back(s); });
    desktop.AddMethod(host.ActivityClass(), "GetIPhoneNotchScreenHeight", [] { return std::string("88"); });
    // A host method may answer through a message, as the real login does.
    desktop.AddMethod(host.ActivityClass(), "Login", [&] { host.PostMessage("CYomiraLoginSDK", "ok"); });

    host.Call(cls, "StartLevel", "level-1");
    host.Call(cls, "StartLevel", "");
    EXPECT_EQ(host.CallForString(host.ActivityClass(), "GetIPhoneNotchScreenHeight"), "88");
    host.Call(host.ActivityClass(), "Login");
    EXPECT_EQ(got, (std::vector<std::string>{"level-1", ""}));
    // Login's message is still queued, since no frame has been stepped.
    EXPECT_EQ(host.Inbox()->Size(), 1u);

    struct Bad { std::string cls, method; HostArg arg; bool wantsString; const char* message; };
    // In order: the argument is missing, a String is wanted from a void method, void is wanted
    // from a String method, and the class is unknown.
    for (const Bad& b : {Bad{cls, "StartLevel", std::nullopt, false, "static method not found: " },
                         Bad{cls, "StartLevel", "x", true, "(Ljava/lang/String;)Ljava/lang/String;"},
                         Bad{host.ActivityClass(), "GetIPhoneNotchScreenHeight", std::nullopt, false, "()V"},
                         Bad{"com.other.Nope", "X", std::nullopt, false, "native host class not found: com.other.Nope"}}) {
        try {
            b.wantsString ? (void)host.CallForString(b.cls, b.method, b.arg) : host.Call(b.cls, b.method, b.arg);
            ADD_FAILURE() << b.method;
        } catch (const NativeCallError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
    const auto& calls = desktop.Calls();
    // Refused calls are recorded too: entries 0 to 3 are the four that worked, 4 to 7 the four
    // from the loop.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].arg, HostArg("level-1"));
    // An empty text and no argument stay distinct in the record, as entry 3 (Login) shows.
    EXPECT_EQ(calls[1].arg, HostArg(""));
    EXPECT_EQ(calls[3].arg, std::nullopt);
    EXPECT_TRUE(calls[2].wantsString && calls[2].found);
    EXPECT_FALSE(calls[4].found);
}

TEST_F(NativeHostTest, ThePackageIsASettingAndOtherBackendsReplaceTheDesktopOne) {
    auto& host = NativeHost::Current();
    EXPECT_FALSE(host.ClassPackage().empty());
    host.SetClassPackage("com.example.game");
    EXPECT_EQ(host.ActivityClass(), "com.example.game.MainActivity");

    // Both overrides write to log, which must be set before the first call because it has no
    // initial value.
    struct Recording : HostBackend {
        std::vector<std::string>* log;
        void CallStatic(const std::string& c, const std::string& m, const HostArg& a) override {
            log->push_back(c + "." + m + (a ? "(" + *a + ")" : "()"));
        }
        std::string CallStaticString(const std::string& c, const std::string& m, const HostArg& a) override {
            CallStatic(c, m, a);
            return "r";
        }
    };
    std::vector<std::string> seen;
    auto backend = std::make_unique<Recording>();
    backend->log = &seen;
    host.SetBackend(std::move(backend));
    host.Call("a.B", "m");
    EXPECT_EQ(host.CallForString("a.B", "n", ""), "r");
    // The second call passed an empty text, which prints between the brackets as nothing, so it
    // looks the same as a call with no argument.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.B.m()", "a.B.n()"}));
    EXPECT_THROW(host.Desktop(), NativeCallError);
    // The reset brings the desktop backend back. The host is fetched anew afterwards, not through
    // the old reference.
    Engine::Reset();
    EXPECT_NO_THROW(NativeHost::Current().Desktop());
}

}  // namespace
