/*
 * Passes host calls to the current backend and brings host messages back into the scene. Calls go
 * straight through to the backend, which is a DesktopHost until another is set. Posted messages
 * wait in a mutex-guarded queue until the HostMessages phase, when DeliverMessages takes the whole
 * batch, finds each target by name and calls its receivers.
 */
#include "platform/host/NativeHost.h"

#include <exception>
#include <functional>

#include "platform/host/DesktopHost.h"
#include "platform/loop/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

#ifndef QUON_HOST_CLASS_PACKAGE
#error "QUON_HOST_CLASS_PACKAGE must be defined by the build"
#endif

namespace Platform {

void HostInbox::Post(std::string objectName, std::string method, std::string payload) {
    std::lock_guard lock(m_Mutex);
    m_Messages.push_back({std::move(objectName), std::move(method), std::move(payload)});
}

std::deque<HostMessage> HostInbox::TakeAll() {
    std::lock_guard lock(m_Mutex);
    // The swap empties the queue under the lock, and delivery then works on the returned batch
    // without it, so a receiver can post again without deadlock.
    return std::exchange(m_Messages, {});
}

size_t HostInbox::Size() const {
    std::lock_guard lock(m_Mutex);
    return m_Messages.size();
}

NativeHost::NativeHost(Engine& engine)
    : m_Engine(engine), m_ClassPackage(QUON_HOST_CLASS_PACKAGE), m_Backend(std::make_unique<DesktopHost>()) {
    m_Hook = engine.AddPhaseHook(FramePhase::HostMessages, [this] { DeliverMessages(); });
}

// The hook captures this, so it must not outlive the object.
NativeHost::~NativeHost() { m_Engine.RemovePhaseHook(m_Hook); }

NativeHost& NativeHost::Current() { return Engine::Current().Service<NativeHost>(); }

std::string NativeHost::ClassName(std::string_view name) const {
    return m_ClassPackage.empty() ? std::string(name) : m_ClassPackage + "." + std::string(name);
}

void NativeHost::Call(const std::string& className, const std::string& method, const HostArg& arg) {
    m_Backend->CallStatic(className, method, arg);
}

std::string NativeHost::CallForString(const std::string& className, const std::string& method, const HostArg& arg) {
    return m_Backend->CallStaticString(className, method, arg);
}

void NativeHost::SetBackend(std::unique_ptr<HostBackend> backend) {
    // Null selects a new desktop host with nothing registered, so m_Backend is never null and
    // calls need no check.
    m_Backend = backend ? std::move(backend) : std::make_unique<DesktopHost>();
}

DesktopHost& NativeHost::Desktop() {
    auto* desktop = dynamic_cast<DesktopHost*>(m_Backend.get());
    if (!desktop) throw NativeCallError("the native host is not the desktop host");
    return *desktop;
}

void NativeHost::PostMessage(std::string objectName, std::string payload, std::string method) {
    m_Inbox->Post(std::move(objectName), std::move(method), std::move(payload));
}

namespace {

SceneObject* FindActiveByName(const SceneObject& object, std::string_view name) {
    // An inactive object ends the search of its whole branch.
    if (!object.IsActive()) return nullptr;
    // An object awaiting destruction is passed over, but its children are still searched.
    if (object.Name() == name && !object.IsDestroyPending()) return const_cast<SceneObject*>(&object);
    for (const auto& child : object.Children())
        if (SceneObject* found = FindActiveByName(*child, name)) return found;
    return nullptr;
}

}  // namespace

void NativeHost::DeliverMessages() {
    if (m_Inbox->Size() == 0) return;
    // Messages posted while these are delivered wait for the next frame.
    for (HostMessage& message : m_Inbox->TakeAll()) {
        // Looked up again for each message, since delivering the one before may have changed the
        // scene.
        SceneObject* target = nullptr;
        for (const auto& root : Scene::Current().Roots())
            if ((target = FindActiveByName(*root, message.objectName))) break;
        if (!target) {
            // The payload may carry login results: it is never logged.
            Log::Warning("host message " + message.method + " to missing object " + message.objectName);
            continue;
        }
        // Receivers are collected as handles before the first call, because a receiver may change
        // the component list; a handle that no longer resolves is skipped.
        std::vector<Handle<Component>> receivers;
        for (const auto& c : target->Components())
            if (dynamic_cast<HostMessageReceiver*>(c.get())) receivers.emplace_back(c.get());
        if (receivers.empty()) {
            Log::Warning("host message " + message.method + " has no receiver on " + message.objectName);
            continue;
        }
        for (const auto& handle : receivers) {
            Component* component = handle.Get();
            if (!component) continue;
            // Caught for each receiver: the batch has already left the inbox, so an exception
            // escaping to the phase loop would lose the messages still undelivered.
            try {
                dynamic_cast<HostMessageReceiver*>(component)->OnHostMessage(message.method, message.payload);
            } catch (const std::exception& e) {
                Log::Error(e.what());
            }
        }
    }
}

}  // namespace Platform
