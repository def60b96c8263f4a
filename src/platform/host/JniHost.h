// The Android host's backend: static methods of Java host classes through JNI.
//
// Classes are resolved by their full name through a class loader (the app's on the phone, the
// system class loader by default) and kept as global references; methods are resolved once per
// class, name and shape and cached, so a repeated call costs the call itself. Strings cross as
// UTF-16 both ways (NewString / GetStringRegion), so characters beyond the basic plane survive;
// JNI's modified UTF-8 would not. Every call releases the local references it makes. A Java
// exception is cleared and rethrown as NativeCallError carrying its class and message.
//
// Threads: calls are made on the thread that built the host (the engine's main thread), which is
// attached to the VM once if it was not already and detached when the host goes. Inbound, the
// host's Java code calls the static native method `post(String objectName, String text)` of the
// messages class (package + "HostMessages") from any Java thread; the text goes to the inbox of
// the newest JniHost, which the HostMessages phase delivers to "ListenCallBack". Text posted
// while no JniHost exists is dropped.
#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/host/NativeHost.h"

namespace Platform {

class JniHost : public HostBackend {
public:
    static constexpr const char* kMessagesClassName = "HostMessages";

    // messagesClass: the full name of the class whose `post` native is registered (missing:
    // a warning, and no host messages arrive). classLoader: null for the system class loader.
    JniHost(JavaVM* vm, std::shared_ptr<HostInbox> inbox, const std::string& messagesClass,
            jobject classLoader = nullptr);
    // The host for NativeHost's package and inbox.
    static std::unique_ptr<JniHost> For(NativeHost& host, JavaVM* vm, jobject classLoader = nullptr);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    void CallStatic(const std::string& className, const std::string& method, const HostArg& arg) override;
    std::string CallStaticString(const std::string& className, const std::string& method,
                                 const HostArg& arg) override;

    JNIEnv* Env() const { return m_Env; }

private:
    struct ClassEntry {
        jclass cls = nullptr;  // global reference
        std::unordered_map<std::string, jmethodID> methods[4];  // by shape: takes an argument, returns a string
    };
    // The method of that shape; throws NativeCallError when the class or method is missing.
    std::pair<jclass, jmethodID> Resolve(const std::string& className, const std::string& method, bool takesArg,
                                         bool returnsString);
    ClassEntry& LoadClass(const std::string& className);
    // Calls; the result is a local reference (null for void methods or a null string).
    jobject Invoke(const std::string& className, const std::string& method, const HostArg& arg, bool returnsString);
    void CheckThread() const;
    void FindLoader(jobject classLoader);
    void RegisterMessages(const std::string& messagesClass);

    JavaVM* m_Vm;
    JNIEnv* m_Env = nullptr;
    bool m_Attached = false;  // attached by this host, so detached by it too
    std::thread::id m_Thread;
    std::shared_ptr<HostInbox> m_Inbox;
    jobject m_Loader = nullptr;  // global reference
    jmethodID m_LoadClass = nullptr;
    std::unordered_map<std::string, ClassEntry> m_Classes;
    jclass m_Messages = nullptr;  // global reference, natives registered
};

}  // namespace Platform
