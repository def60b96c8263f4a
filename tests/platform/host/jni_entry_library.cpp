// The host library as the phone loads it: JNI_OnLoad (from the JNI host) and one native method of
// the test's loader class, which builds the host on what JNI_OnLoad kept, calls the app's
// activity class and waits for the message its Java code posts back to a scene object.
#include <jni.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/JniEntry.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

namespace {

std::string g_Received;

struct Receiver : Platform::Component, Platform::HostMessageReceiver {
    void OnHostMessage(std::string_view, const std::string& payload) override { g_Received = payload; }
};

}  // namespace

extern "C" JNIEXPORT jstring JNICALL Java_quon_entrytest_LoadHost_roundTrip(JNIEnv* env, jclass) {
    using namespace Platform;
    std::string result;
    try {
        NativeHost& host = NativeHost::Current();
        host.SetClassPackage("quon.apphost");
        host.SetBackend(JniEntry::MakeHost(host));
        SceneObject::Create("Receiver")->AddComponent<Receiver>();
        result = host.CallForString(host.ActivityClass(), "Echo", "hi");
        for (int i = 0; i < 2000 && g_Received.empty(); ++i) {
            Engine::Current().Step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result += "|" + g_Received;
    } catch (const std::exception& e) {
        result = std::string("error: ") + e.what();
    }
    Engine::Reset();
    return env->NewStringUTF(result.c_str());
}
