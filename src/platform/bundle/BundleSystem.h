// Loading bundle files, synchronously or on a worker thread.
//
// A bundle file is taken from the start of its load until its bundle is unloaded: a second load
// of it meanwhile is refused with an error line and gives no bundle. Background loads run on one
// worker thread (the file read and the archive's index); the engine's Background phase observes
// finished reads on the main thread, registers the bundle and marks the operation done, so a task
// awaiting it resumes in that frame's Tasks phase. Unless the engine runs in real time, a read
// started in a frame is waited for in the next frame's Background phase, so how many frames a load
// takes never depends on the machine. The worker is joined when the engine resets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/loop/BackgroundOperation.h"
#include "platform/loop/Engine.h"

namespace Platform {

// Files and bundle names taken by loaded (or loading) bundles; outlived safely by bundles.
struct BundleRegistry {
    std::unordered_set<std::string> files;                    // normalised paths
    std::unordered_map<std::string, std::weak_ptr<Bundle>> byName;
    Handle<SceneObject> templateRoot;                         // inactive holder of templates
};

class BundleLoadOperation : public BackgroundOperation {
public:
    bool IsDone() const override { return m_Done; }
    // The bundle once done; null when the load failed or was refused.
    const BundlePtr& Result() const { return m_Bundle; }
    const std::string& Error() const { return m_Error; }
    const std::string& Path() const { return m_Path; }
    // Blocks until the read has finished and completes the operation now (main thread).
    void WaitForCompletion();

private:
    friend class BundleSystem;
    struct Job;
    std::string m_Path;
    std::string m_Key;
    int m_StartFrame = 0;
    bool m_Done = false;
    BundlePtr m_Bundle;
    std::string m_Error;
    std::shared_ptr<Job> m_Job;
    class BundleSystem* m_System = nullptr;
};

using BundleLoadOperationPtr = std::shared_ptr<BundleLoadOperation>;

class BundleSystem : public EngineService {
public:
    explicit BundleSystem(Engine& engine);
    ~BundleSystem() override;
    static BundleSystem& Current();

    // Null when the file is missing, unreadable, not a bundle, or already loaded.
    BundlePtr LoadFromFile(const std::string& path);
    // Always an operation; a refused load is done at once with no bundle.
    BundleLoadOperationPtr LoadFromFileAsync(const std::string& path);

    BundlePtr FindLoaded(const std::string& bundleName) const;
    bool IsFileTaken(const std::string& path) const;
    size_t LoadsInFlight() const { return m_Pending.size(); }
    // Holds background reads before they start (tests use it to act while a load is in flight;
    // a synchronous request still takes a held read over and runs it itself).
    void SetWorkerPaused(bool paused);
    // Read-only access for bundles resolving references and holding templates.
    const std::shared_ptr<BundleRegistry>& Registry() { return m_Registry; }
    Handle<SceneObject> TemplateRoot();

    static std::string NormalisePath(const std::string& path);

    // Called on the main thread for a file that was read but is no bundle (truncated, damaged);
    // not for a missing file or a refused load.
    using DamageHandler = std::function<void(const std::string& path, const std::string& reason)>;
    void SetDamageHandler(DamageHandler handler) { m_DamageHandler = std::move(handler); }

private:
    friend class BundleLoadOperation;
    void Poll();
    void Complete(BundleLoadOperation& op);
    bool Register(const BundlePtr& bundle, std::string& error);
    void WorkerMain();

    std::shared_ptr<BundleRegistry> m_Registry = std::make_shared<BundleRegistry>();
    DamageHandler m_DamageHandler;
    std::vector<BundleLoadOperationPtr> m_Pending;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Finished;
    std::deque<std::shared_ptr<BundleLoadOperation::Job>> m_Queue;
    bool m_Stop = false;
    bool m_Paused = false;
    std::thread m_Worker;
};

}  // namespace Platform
