/*
 * Runs coroutines as tasks spread over engine frames. Start runs a task up to its first wait; the
 * awaiters then record in the running task's TaskState what it waits for and which coroutine to
 * continue. The Tasks and EndOfFrame hooks walk the list and resume whatever is ready. A finished
 * or stopped task has its coroutine destroyed at once, but its entry stays, marked dead, until no
 * walk or start is in progress.
 */
#include "platform/loop/Task.h"

#include <algorithm>
#include <string>

#include "platform/loop/Log.h"

namespace Platform {

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Operation };

// One started task, including the tasks it awaits in turn: they share this entry, since just one
// coroutine of the chain can be waiting at a time. The entry owns root; resumePoint is merely a
// place to continue and is never destroyed through.
struct TaskState {
    uint64_t serial = 0;
    const void* owner = nullptr;
    Task::Handle root;
    std::coroutine_handle<> resumePoint;  // innermost suspended coroutine of the chain
    WaitKind wait = WaitKind::None;
    int waitFrame = 0;
    // Compared with the game clock for Seconds and with the unscaled clock for RealSeconds.
    double until = 0.0;
    BackgroundOperationPtr operation;
    bool running = false;
    bool stopRequested = false;
    bool dead = false;
};

namespace {
// The task whose code is executing on this thread, null outside Resume. The awaiters find their
// entry through it.
thread_local TaskState* g_Running = nullptr;

TaskState& RunningOrThrow() {
    if (!g_Running) throw std::logic_error("a task wait was awaited outside a started task");
    return *g_Running;
}

std::string DescribeException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception in a task";
    }
}
}  // namespace

// ---- Task ----

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (m_Handle) m_Handle.destroy();
        // The source is left empty, so a coroutine has one owning Task and is destroyed once.
        m_Handle = std::exchange(other.m_Handle, {});
    }
    return *this;
}

Task::~Task() {
    if (m_Handle) m_Handle.destroy();
}

// An awaited task that ends hands control straight to its parent, in the same frame. A root has no
// continuation, so control returns to TaskScheduler::Resume.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (auto next = h.promise().continuation) return next;
    return std::noop_coroutine();
}

// Starts the child immediately, inside the parent's Resume call. g_Running does not change, so the
// child's waits are recorded on the same entry.
std::coroutine_handle<> Task::await_suspend(std::coroutine_handle<> parent) noexcept {
    m_Handle.promise().continuation = parent;
    return m_Handle;
}

// Passes the child's exception into the parent. If nobody catches it on the way up, it ends in the
// root's promise, where Finish logs it.
void Task::await_resume() {
    if (m_Handle && m_Handle.promise().exception) std::rethrow_exception(m_Handle.promise().exception);
}

// ---- awaiters ----

void NextFrame::await_suspend(std::coroutine_handle<> h) const {
    auto& s = RunningOrThrow();
    s.resumePoint = h;
    s.wait = WaitKind::NextFrame;
    // A wait made in frame 5 is over in the Tasks phase of frame 6, even if it began before frame
    // 5's own Tasks phase.
    s.waitFrame = Engine::Current().Time().frameCount;
}

void EndOfFrame::await_suspend(std::coroutine_handle<> h) const {
    auto& s = RunningOrThrow();
    s.resumePoint = h;
    s.wait = WaitKind::EndOfFrame;
    s.waitFrame = Engine::Current().Time().frameCount;
}

void WaitGameSeconds::await_suspend(std::coroutine_handle<> h) const {
    auto& s = RunningOrThrow();
    s.resumePoint = h;
    s.wait = WaitKind::Seconds;
    s.waitFrame = Engine::Current().Time().frameCount;
    // At time 2.0 a wait of 1.5 seconds ends at 3.5. Zero or negative seconds still last until the
    // next frame, because ResumeReady also compares waitFrame.
    s.until = Engine::Current().Time().time + seconds;
}

void WaitRealSeconds::await_suspend(std::coroutine_handle<> h) const {
    auto& s = RunningOrThrow();
    s.resumePoint = h;
    s.wait = WaitKind::RealSeconds;
    s.waitFrame = Engine::Current().Time().frameCount;
    s.until = Engine::Current().Time().unscaledTime + seconds;
}

void WaitOperation::await_suspend(std::coroutine_handle<> h) const {
    auto& s = RunningOrThrow();
    s.resumePoint = h;
    s.wait = WaitKind::Operation;
    // No waitFrame is set: an operation that is already done lets the task go on in the next Tasks
    // phase to run, possibly in the same frame.
    s.operation = operation;
}

// ---- scheduler ----

TaskScheduler::TaskScheduler(Engine& engine) : m_Engine(engine) {
    engine.AddPhaseHook(FramePhase::Tasks, [this] { ResumeReady(); });
    engine.AddPhaseHook(FramePhase::EndOfFrame, [this] { ResumeEndOfFrame(); });
}

// Tasks cut off here are destroyed where they are suspended, and nothing is logged for them.
TaskScheduler::~TaskScheduler() {
    for (auto& t : m_Tasks)
        if (t->root) t->root.destroy();
    m_Tasks.clear();
}

TaskScheduler& TaskScheduler::Current() { return Engine::Current().Service<TaskScheduler>(); }

TaskState* TaskScheduler::Running() { return g_Running; }

TaskId TaskScheduler::Start(Task task, const void* owner) {
    if (!task.Valid()) return {};
    auto state = std::make_unique<TaskState>();
    state->serial = m_NextSerial++;
    state->owner = owner;
    // Takes the coroutine over from the Task, whose destructor would otherwise destroy it when
    // Start returns.
    state->root = std::exchange(task.m_Handle, {});
    state->resumePoint = state->root;
    // The list holds pointers, so this reference stays good when the task starts others and the
    // vector grows.
    TaskState& ref = *state;
    m_Tasks.push_back(std::move(state));
    TaskId id{ref.serial};
    ++m_WalkDepth;  // keep the entry in place while it runs
    Resume(ref);
    --m_WalkDepth;
    Compact();
    return id;
}

void TaskScheduler::Resume(TaskState& state) {
    // Resumes nest when a running task starts another, so the outer task is restored afterwards.
    TaskState* previous = g_Running;
    g_Running = &state;
    state.running = true;
    // The old wait is cleared before resuming; doing it afterwards would erase the wait the
    // coroutine has just recorded.
    state.wait = WaitKind::None;
    state.operation.reset();
    state.resumePoint.resume();
    state.running = false;
    g_Running = previous;
    if (state.root.done() || state.stopRequested) Finish(state);
}

void TaskScheduler::Finish(TaskState& state) {
    if (state.dead) return;
    state.dead = true;
    if (state.root) {
        // The exception lives in the coroutine's promise, so it must be logged before destroy. A
        // task stopped while suspended is not done and logs nothing.
        if (state.root.done() && state.root.promise().exception)
            Log::Error(DescribeException(state.root.promise().exception));
        state.root.destroy();
        state.root = {};
    }
    state.operation.reset();
}

bool TaskScheduler::IsRunning(TaskId id) const {
    // A task asked to stop while it runs still counts as running until it suspends or ends.
    for (auto& t : m_Tasks)
        if (t->serial == id.serial) return !t->dead;
    return false;
}

void TaskScheduler::Stop(TaskId id) {
    for (auto& t : m_Tasks) {
        if (t->serial != id.serial || t->dead) continue;
        // Running covers the calling task and any task further out whose Start call led here;
        // destroying a coroutine in the middle of its execution is not allowed.
        if (t->running) t->stopRequested = true;  // finished once it suspends
        else Finish(*t);
    }
    Compact();
}

void TaskScheduler::StopOwner(const void* owner) {
    // Null marks tasks started without an owner, and they must not be stopped as a group.
    if (!owner) return;
    for (auto& t : m_Tasks) {
        if (t->owner != owner || t->dead) continue;
        if (t->running) t->stopRequested = true;
        else Finish(*t);
    }
    Compact();
}

void TaskScheduler::StopAll() {
    for (auto& t : m_Tasks) {
        if (t->dead) continue;
        if (t->running) t->stopRequested = true;
        else Finish(*t);
    }
    Compact();
}

size_t TaskScheduler::RunningCount() const {
    return std::count_if(m_Tasks.begin(), m_Tasks.end(), [](auto& t) { return !t->dead; });
}

void TaskScheduler::ResumeReady() {
    const auto& time = m_Engine.Time();
    ++m_WalkDepth;
    // The count is fixed up front: tasks started during the walk have already run to their first
    // wait in Start. Indexes are used because such a start may reallocate the vector.
    const size_t count = m_Tasks.size();
    for (size_t i = 0; i < count; ++i) {
        TaskState& t = *m_Tasks[i];
        if (t.dead || t.running) continue;
        bool ready = false;
        switch (t.wait) {
            case WaitKind::NextFrame: ready = time.frameCount > t.waitFrame; break;
            // The small tolerance absorbs rounding in the summed clock: a wait until 3.0 ends at
            // 2.9999999995 rather than a frame later.
            case WaitKind::Seconds: ready = time.frameCount > t.waitFrame && time.time + 1e-9 >= t.until; break;
            case WaitKind::RealSeconds:
                ready = time.frameCount > t.waitFrame && time.unscaledTime + 1e-9 >= t.until;
                break;
            case WaitKind::Operation: ready = !t.operation || t.operation->IsDone(); break;
            default: break;
        }
        if (ready) Resume(t);
    }
    --m_WalkDepth;
    Compact();
}

void TaskScheduler::ResumeEndOfFrame() {
    const int frame = m_Engine.Time().frameCount;
    ++m_WalkDepth;
    const size_t count = m_Tasks.size();
    for (size_t i = 0; i < count; ++i) {
        // Each entry is visited once per walk, so a task that awaits the end of frame again here
        // is next resumed a frame later.
        TaskState& t = *m_Tasks[i];
        if (t.dead || t.running || t.wait != WaitKind::EndOfFrame) continue;
        // A wait made during this very step belongs to the next frame's end.
        if (t.waitFrame <= frame) Resume(t);
    }
    --m_WalkDepth;
    Compact();
}

void TaskScheduler::Compact() {
    // Erasing would shift the entries under a walk or start still in progress. The outermost one
    // lowers the depth to zero before calling this, and so removes what the nested calls left
    // behind.
    if (m_WalkDepth > 0) return;
    m_Tasks.erase(std::remove_if(m_Tasks.begin(), m_Tasks.end(), [](auto& t) { return t->dead; }),
                  m_Tasks.end());
}

}  // namespace Platform
