// The lock-guarded holder of one T per process.
//
// Instance() is a double-checked lookup: the fast path is one atomic load; only creation takes
// m_Lock, so two threads asking at once still get one instance. Engine::Reset() disposes every
// holder that was used, so the next test builds fresh singletons.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/ISingleton.h"
#include "platform/loop/Engine.h"

namespace Framework {

template <SingletonType T>
class CSingletonProperty {
public:
    CSingletonProperty() = delete;

    static T& Instance() {
        if (T* ready = s_Ready.load(std::memory_order_acquire)) return *ready;
        std::lock_guard lock(m_Lock);
        if (!m_Instance) {
            m_Instance = CSingletonCreator::Create<T>();
            if (!s_HookAdded) {
                s_HookAdded = true;
                Platform::Engine::AddResetHook([] { Dispose(); });
            }
            s_Ready.store(m_Instance.get(), std::memory_order_release);
        }
        return *m_Instance;
    }

    // Forgets the instance; the next Instance() builds a new one.
    static void Dispose() {
        std::unique_ptr<T> old;
        {
            std::lock_guard lock(m_Lock);
            s_Ready.store(nullptr, std::memory_order_release);
            old = std::move(m_Instance);
        }
        // Destroyed outside the lock: its destructor may use other singletons.
    }

    static bool Exists() { return s_Ready.load(std::memory_order_acquire) != nullptr; }

private:
    static inline std::unique_ptr<T> m_Instance;
    static inline std::mutex m_Lock;
    static inline std::atomic<T*> s_Ready{nullptr};
    static inline bool s_HookAdded = false;
};

}  // namespace Framework
