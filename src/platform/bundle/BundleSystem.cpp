/*
 * Each load runs a Job that reads a file and opens it as a bundle, either directly in LoadFromFile
 * or through a queue served by one worker thread. The worker only fills the Job; the registry, the
 * pending list and the operations are changed outside it, in Complete, which Poll calls once a
 * frame and WaitForCompletion calls on demand. A path key enters the registry before its bundle is
 * registered by name, and leaves it again if the load fails. m_Mutex guards the queue, the stop
 * and pause flags and the waits, not the registry.
 */
#include "platform/bundle/BundleSystem.h"

#include "platform/loop/Trace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/loop/Log.h"

namespace Platform {

// An asynchronous job is shared by its operation and the queue. Whoever moves state from Queued to
// Running runs it, so it runs once, and the results may be read only after Done. LoadFromFile runs
// one on its own stack and never looks at state.
struct BundleLoadOperation::Job {
    enum State { Queued, Running, Done };
    std::string path;
    std::atomic<int> state{Queued};
    BundlePtr bundle;  // written by whoever runs the job, read after Done
    std::string error;
    bool damaged = false;  // the file was read whole but is no bundle

    // One open and one fstat; a large file is mapped (its pages come from the page cache, with no
    // copy and no zero-filled memory), a small one read into a buffer that is never zero-filled.
    void Run() {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open the file";
            return;
        }
        struct stat st {};
        // st starts zeroed, so when fstat itself fails S_ISDIR is false and the error is the read
        // one. A directory can be opened read-only, which is why it has to be turned away here.
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            error = S_ISDIR(st.st_mode) ? "cannot open the file" : "cannot read the file";
            ::close(fd);
            return;
        }
        const auto size = static_cast<size_t>(st.st_size);
        std::shared_ptr<const uint8_t> bytes;
        if (size >= kMapFrom) {
            // A failed mapping leaves bytes null and falls through to the read below. A successful
            // one stays valid after the descriptor is closed, until the deleter unmaps it with the
            // same size.
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped != MAP_FAILED)
                bytes = std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(mapped),
                                                       [size](const uint8_t* p) { ::munmap(const_cast<uint8_t*>(p), size); });
        }
        if (!bytes) {
            std::shared_ptr<uint8_t[]> buffer = std::make_shared_for_overwrite<uint8_t[]>(size);
            size_t got = 0;
            while (got < size) {
                // read may return less than asked, so it repeats from the offset reached. Zero
                // before size bytes means the file shrank after fstat; the load then fails, since
                // the rest of the buffer was never initialised.
                const ssize_t n = ::read(fd, buffer.get() + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got != size) {
                ::close(fd);
                error = "cannot read the file";
                return;
            }
            // Shares ownership with the array while exposing a plain byte pointer, so mapped and
            // read files reach Bundle::Open in the same form.
            bytes = std::shared_ptr<const uint8_t>(buffer, buffer.get());
        }
        ::close(fd);
        bundle = Bundle::Open(path, std::move(bytes), size, error);
        // Reached only after a complete read, so open and read failures leave damaged false and
        // never reach the damage handler.
        damaged = !bundle;
    }
    static constexpr size_t kMapFrom = 64 * 1024;
};

namespace {
std::string RefusedMessage(const std::string& path) {
    return "bundle file " + path + " is already loaded; a second load is refused";
}
}  // namespace

BundleSystem::BundleSystem(Engine& engine) {
    engine.AddPhaseHook(FramePhase::Background, [this] { Poll(); });
}

// The worker finishes a read it has begun, but takes no further one. Joining comes before the jobs
// are dropped because that read still writes into its job. An operation a caller still holds is
// left without a job, so WaitForCompletion on it returns at once without using m_System.
BundleSystem::~BundleSystem() {
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    if (m_Worker.joinable()) m_Worker.join();
    // Loads that never completed give their files back with their bundles.
    for (auto& op : m_Pending) op->m_Job.reset();
    m_Pending.clear();
    DestroyTemplates({m_Registry->templateRoot});
}

BundleSystem& BundleSystem::Current() { return Engine::Current().Service<BundleSystem>(); }

// Gives different spellings of one file the same key: "bundles/./ui" and "bundles/ui" match. If
// the file system query fails, the fallback only tidies the text and does not resolve symbolic
// links.
std::string BundleSystem::NormalisePath(const std::string& path) {
    std::error_code ec;
    auto normal = std::filesystem::weakly_canonical(path, ec);
    if (ec) normal = std::filesystem::absolute(path, ec).lexically_normal();
    return normal.string();
}

Handle<SceneObject> BundleSystem::TemplateRoot() {
    if (!m_Registry->templateRoot) {
        m_Registry->templateRoot = SceneObject::Create("BundleTemplates");
        m_Registry->templateRoot->SetSwitchedOn(false);
        SceneObject::KeepAcrossSceneLoads(m_Registry->templateRoot);
    }
    return m_Registry->templateRoot;
}

bool BundleSystem::IsFileTaken(const std::string& path) const { return m_Registry->files.count(NormalisePath(path)) > 0; }

BundlePtr BundleSystem::FindLoaded(const std::string& bundleName) const {
    auto it = m_Registry->byName.find(bundleName);
    // The registry holds weak references, so a name whose bundle has been destroyed gives null.
    return it == m_Registry->byName.end() ? nullptr : it->second.lock();
}

bool BundleSystem::Register(const BundlePtr& bundle, std::string& error) {
    auto& slot = m_Registry->byName[bundle->Name()];
    // A name left by a destroyed or unloaded bundle may be taken over; only a bundle that is still
    // loaded blocks it, even when the two files have different paths.
    if (auto other = slot.lock(); other && other->IsLoaded()) {
        error = "another file of bundle " + bundle->Name() + " is loaded (" + other->Path() + ")";
        return false;
    }
    slot = bundle;
    bundle->m_Registry = m_Registry;
    return true;
}

BundlePtr BundleSystem::LoadFromFile(const std::string& path) {
    const std::string key = NormalisePath(path);
    if (m_Registry->files.count(key)) {
        Log::Error(RefusedMessage(path));
        return nullptr;
    }
    BundleLoadOperation::Job job;
    job.path = path;
    job.Run();
    if (job.bundle) {
        job.bundle->m_FileKey = key;
        m_Registry->files.insert(key);
        if (!Register(job.bundle, job.error)) {
            m_Registry->files.erase(key);
            job.bundle.reset();
        }
    }
    if (!job.bundle) Log::Warning("bundle file " + path + " not loaded: " + job.error);
    if (job.damaged && m_DamageHandler) m_DamageHandler(path, job.error);
    return job.bundle;
}

BundleLoadOperationPtr BundleSystem::LoadFromFileAsync(const std::string& path) {
    auto op = std::make_shared<BundleLoadOperation>();
    op->m_Path = path;
    op->m_Key = NormalisePath(path);
    op->m_System = this;
    op->m_StartFrame = Engine::Current().Time().frameCount;
    if (m_Registry->files.count(op->m_Key)) {
        Log::Error(RefusedMessage(path));
        op->m_Error = "already loaded";
        op->m_Done = true;
        return op;
    }
    // Taken before the read starts, so a second request for the file is refused while this one is
    // in flight. Complete gives the key back if the load fails.
    m_Registry->files.insert(op->m_Key);
    op->m_Job = std::make_shared<BundleLoadOperation::Job>();
    op->m_Job->path = path;
    m_Pending.push_back(op);
    {
        std::lock_guard lock(m_Mutex);
        m_Queue.push_back(op->m_Job);
        if (!m_Worker.joinable()) m_Worker = std::thread([this] { WorkerMain(); });
    }
    m_Wake.notify_one();
    return op;
}

void BundleSystem::SetWorkerPaused(bool paused) {
    {
        std::lock_guard lock(m_Mutex);
        m_Paused = paused;
    }
    m_Wake.notify_one();
}

void BundleSystem::WorkerMain() {
    for (;;) {
        std::shared_ptr<BundleLoadOperation::Job> job;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait(lock, [this] { return m_Stop || (!m_Paused && !m_Queue.empty()); });
            if (m_Stop) return;
            job = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        // A job taken over by WaitForCompletion stays in the queue; the failed exchange here
        // discards it.
        int expected = BundleLoadOperation::Job::Queued;
        // The main thread may have taken the job to run it itself (WaitForCompletion).
        if (!job->state.compare_exchange_strong(expected, BundleLoadOperation::Job::Running)) continue;
        if (Trace::On()) Trace::NameThread("bundle reader");
        {
            Trace::Scope slice("bundle read", job->path);
            job->Run();
        }
        {
            std::lock_guard lock(m_Mutex);
            // Set under the mutex so that a waiter cannot check the state, miss this change and
            // then sleep through the notification.
            job->state = BundleLoadOperation::Job::Done;
        }
        m_Finished.notify_all();
        // The main thread owns the job's bundle from here on; drop ours there, not here.
        std::lock_guard lock(m_Mutex);
        job.reset();
    }
}

void BundleSystem::Complete(BundleLoadOperation& op) {
    if (op.m_Done) return;
    auto job = std::move(op.m_Job);
    op.m_Done = true;
    const bool damaged = job->damaged;
    op.m_Bundle = std::move(job->bundle);
    op.m_Error = std::move(job->error);
    if (op.m_Bundle) op.m_Bundle->m_FileKey = op.m_Key;
    if (op.m_Bundle && !Register(op.m_Bundle, op.m_Error)) op.m_Bundle.reset();
    if (!op.m_Bundle) {
        m_Registry->files.erase(op.m_Key);
        Log::Warning("bundle file " + op.m_Path + " not loaded: " + op.m_Error);
    }
    std::erase_if(m_Pending, [&op](const BundleLoadOperationPtr& p) { return p.get() == &op; });
    // Runs last, when the operation is done and its key is released, so the handler can load the
    // same path again without being refused.
    if (damaged && m_DamageHandler) m_DamageHandler(op.m_Path, op.m_Error);
}

void BundleSystem::Poll() {
    using Job = BundleLoadOperation::Job;
    const Engine& engine = Engine::Current();
    const bool waitForEarlierReads = engine.GetPacing() != Pacing::Realtime;
    const int frame = engine.Time().frameCount;
    // Copy: completing an operation changes the list.
    auto pending = m_Pending;
    for (auto& op : pending) {
        // Completing an earlier entry can run the damage handler, which may itself have completed
        // this one.
        if (!op->m_Job) continue;
        // A load begun in frame 10 is not waited for in frame 10; the Poll of frame 11 blocks
        // until it is Done, unless the worker is paused.
        if (waitForEarlierReads && op->m_StartFrame < frame) {
            // The read still runs on the worker; this frame only waits for it.
            std::unique_lock lock(m_Mutex);
            m_Finished.wait(lock, [&] { return m_Paused || m_Stop || op->m_Job->state.load() == Job::Done; });
        }
        if (op->m_Job->state.load(std::memory_order_acquire) == Job::Done) Complete(*op);
    }
}

void BundleLoadOperation::WaitForCompletion() {
    if (m_Done || !m_Job) return;
    int expected = Job::Queued;
    // Winning the exchange runs a job the worker has not begun, which also works while the worker
    // is paused. Losing it means the read is already running or finished, so waiting for Done
    // ends.
    if (m_Job->state.compare_exchange_strong(expected, Job::Running)) {
        m_Job->Run();
        m_Job->state = Job::Done;
    } else {
        std::unique_lock lock(m_System->m_Mutex);
        m_System->m_Finished.wait(lock, [this] { return m_Job->state.load() == Job::Done; });
    }
    m_System->Complete(*this);
}

}  // namespace Platform
