// QUON_ASSERT(condition, "message"): an invariant the code relies on, checked where the build
// asks for it (QUON_ASSERTS: the debug, fuzz and arm64 builds) and compiled out in release, where
// the condition is not evaluated. A failure prints the file, line, condition and message to
// stderr and aborts: a broken invariant is a bug to fix, never an error to recover from.
// Header only, so every target can use it without linking the engine loop.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Platform {

namespace detail {
[[noreturn]] inline void AssertFailed(const char* file, int line, const char* condition, const char* message) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}
inline std::atomic<std::thread::id> g_MainThread{};
}  // namespace detail

// The engine's main thread: the one that runs frames and owns the scene, the handle table and
// Lua. The engine adopts the thread that creates it; before that, the first thread that asks.
namespace MainThread {
inline void Adopt() { detail::g_MainThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
inline bool IsCurrent() {
    std::thread::id main = detail::g_MainThread.load(std::memory_order_relaxed);
    if (main == std::thread::id{}) {
        const std::thread::id self = std::this_thread::get_id();
        return detail::g_MainThread.compare_exchange_strong(main, self) || main == self;
    }
    return main == std::this_thread::get_id();
}
}  // namespace MainThread

}  // namespace Platform

#if QUON_ASSERTS
#define QUON_ASSERT(condition, message) \
    ((condition) ? static_cast<void>(0) : ::Platform::detail::AssertFailed(__FILE__, __LINE__, #condition, message))
#else
#define QUON_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#endif
