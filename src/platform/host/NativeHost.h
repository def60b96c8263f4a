// The native host of the app, both directions.
//
// Outbound: a static method of a host class, named in full (the class package, a setting, plus
// the class name), called with no argument or with one string, returning nothing or a string.
// An absent argument (std::nullopt) selects the method that takes none; an empty string is an
// argument like any other. The backend resolves the method by that shape, as the real host
// does; a missing class or method throws NativeCallError to the caller. Calls run on the main
// thread. The desktop backend (DesktopHost.h) is the default; the Android backend replaces it
// through SetBackend.
//
// Inbound: the host posts one string to a scene object by exact name and a method name
// ("ListenCallBack") from any thread into the thread-safe inbox; the engine's HostMessages
// phase delivers what was posted before it began to the HostMessageReceiver components of the
// first active object of that name (depth first, in scene order).
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/loop/Engine.h"

namespace Platform {

class DesktopHost;

class NativeCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The argument of a host call: std::nullopt means no argument at all.
using HostArg = std::optional<std::string>;

// What a backend provides. Both calls throw NativeCallError when the class or a static method
// of that name and shape is missing, and pass on the host's own failures.
class HostBackend {
public:
    virtual ~HostBackend() = default;
    virtual void CallStatic(const std::string& className, const std::string& method, const HostArg& arg) = 0;
    virtual std::string CallStaticString(const std::string& className, const std::string& method,
                                         const HostArg& arg) = 0;
};

// Implemented by components that take host messages; method is e.g. "ListenCallBack".
class HostMessageReceiver {
public:
    virtual ~HostMessageReceiver() = default;
    virtual void OnHostMessage(std::string_view method, const std::string& payload) = 0;
};

struct HostMessage {
    std::string objectName;
    std::string method;
    std::string payload;
};

// Thread-safe queue of inbound messages. Shared, so a host thread can keep posting through
// its pointer after the engine that owns it has been reset (the messages are then dropped).
class HostInbox {
public:
    void Post(std::string objectName, std::string method, std::string payload);
    // Everything posted so far, oldest first.
    std::deque<HostMessage> TakeAll();
    size_t Size() const;

private:
    mutable std::mutex m_Mutex;
    std::deque<HostMessage> m_Messages;
};

class NativeHost : public EngineService {
public:
    static constexpr const char* kListenMethod = "ListenCallBack";
    static constexpr const char* kActivityClassName = "MainActivity";

    explicit NativeHost(Engine& engine);
    ~NativeHost() override;
    static NativeHost& Current();

    // The host class package (the build's QUON_HOST_CLASS_PACKAGE until set).
    const std::string& ClassPackage() const { return m_ClassPackage; }
    void SetClassPackage(std::string package) { m_ClassPackage = std::move(package); }
    // Package + "." + name.
    std::string ClassName(std::string_view name) const;
    // The host activity class, which offers CopyText, GoToAppSetting, ShowAd, Login, ...
    std::string ActivityClass() const { return ClassName(kActivityClassName); }

    void Call(const std::string& className, const std::string& method, const HostArg& arg = std::nullopt);
    std::string CallForString(const std::string& className, const std::string& method,
                              const HostArg& arg = std::nullopt);

    HostBackend& Backend() { return *m_Backend; }
    void SetBackend(std::unique_ptr<HostBackend> backend);
    // The desktop backend; throws NativeCallError when another backend is in use.
    DesktopHost& Desktop();

    const std::shared_ptr<HostInbox>& Inbox() const { return m_Inbox; }
    // Post(...) on the inbox, for callers on the main thread.
    void PostMessage(std::string objectName, std::string payload, std::string method = kListenMethod);

private:
    void DeliverMessages();

    Engine& m_Engine;
    HookId m_Hook;
    std::string m_ClassPackage;
    std::unique_ptr<HostBackend> m_Backend;
    std::shared_ptr<HostInbox> m_Inbox = std::make_shared<HostInbox>();
};

}  // namespace Platform
