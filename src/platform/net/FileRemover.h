// Removes files and folders on a worker thread. Freeing a large file costs the file system time
// that the main thread should not wait for (a replaced resource set is tens of megabytes): the
// caller first moves what goes out of the way (a rename, which frees nothing), then hands the
// path here. The worker removes a link as itself, never its target. Engine::Reset() finishes the
// queue before the engine goes, so nothing handed over is left behind by a run that ends normally.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/loop/Engine.h"

namespace Platform {

class FileRemover : public EngineService {
public:
    explicit FileRemover(Engine&) {}
    ~FileRemover() override;
    static FileRemover& Current();

    void RemoveLater(std::string path);
    // Blocks until everything handed over so far is removed.
    void Drain();

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::string> m_Queue;
    bool m_Busy = false;
    bool m_Stop = false;
    std::thread m_Worker;
};

}  // namespace Platform
