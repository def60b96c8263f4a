// Resumable tasks as C++20 coroutines.
//
//   Platform::Task Flow(MyComponent* self) {
//       co_await Platform::NextFrame{};
//       co_await Platform::WaitGameSeconds{0.5f};
//       co_await request;            // any BackgroundOperationPtr
//       co_await SubFlow(self);      // a nested task runs inside this one
//   }
//   component->StartTask(Flow(component));
//
// A task starts at once and runs until its first wait. The scheduler resumes waits during the
// Tasks phase (next frame, seconds of scaled or real time, background operations) and the
// EndOfFrame phase (end-of-frame waits). A stopped task's frame is destroyed then (or, when it
// stops itself, as soon as it suspends), so an operation that completes later never resumes it.
// An exception escaping a task is logged at error level and ends that task only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "platform/loop/BackgroundOperation.h"
#include "platform/loop/Engine.h"

namespace Platform {

class TaskScheduler;
struct TaskState;

class [[nodiscard]] Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;
        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool Valid() const { return static_cast<bool>(m_Handle); }

    // Awaiting a task from another task runs it inside the awaiting one.
    bool await_ready() const noexcept { return !m_Handle || m_Handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept;
    void await_resume();

private:
    friend class TaskScheduler;
    explicit Task(Handle h) : m_Handle(h) {}
    Handle m_Handle;
};

// Identifies a started task; stays valid (and tests as not running) after the task ends.
struct TaskId {
    uint64_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    bool operator==(const TaskId&) const = default;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// Seconds of the game clock (scaled time).
struct WaitGameSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// Seconds of unscaled time.
struct WaitRealSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitOperation {
    BackgroundOperationPtr operation;
    bool await_ready() const noexcept { return !operation || operation->IsDone(); }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// `co_await someSharedPtrToAnOperation;`
template <class Op>
    requires std::is_base_of_v<BackgroundOperation, Op>
WaitOperation operator co_await(const std::shared_ptr<Op>& op) {
    return WaitOperation{op};
}

class TaskScheduler : public EngineService {
public:
    explicit TaskScheduler(Engine& engine);
    ~TaskScheduler() override;
    static TaskScheduler& Current();

    // Runs the task until its first wait. The owner tag groups tasks (a component).
    TaskId Start(Task task, const void* owner = nullptr);
    bool IsRunning(TaskId id) const;
    void Stop(TaskId id);
    void StopOwner(const void* owner);
    void StopAll();
    size_t RunningCount() const;

    // Used by the awaiters: the task whose code is running now.
    static TaskState* Running();

private:
    void ResumeReady();
    void ResumeEndOfFrame();
    void Resume(TaskState& state);
    void Finish(TaskState& state);
    void Compact();

    Engine& m_Engine;
    std::vector<std::unique_ptr<TaskState>> m_Tasks;
    uint64_t m_NextSerial = 1;
    int m_WalkDepth = 0;
};

}  // namespace Platform
