/*
 * Deletes paths one after another on a single worker thread, which the first queued path starts.
 * RemoveLater fills the queue, Run empties it, and Drain waits on the same condition variable
 * until no path is queued or being removed. The destructor drains first and only then stops and
 * joins the worker.
 */
#include "platform/net/FileRemover.h"

#include <pthread.h>

#include <filesystem>

namespace Platform {

FileRemover& FileRemover::Current() { return Engine::Current().Service<FileRemover>(); }

FileRemover::~FileRemover() {
    Drain();
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    m_Changed.notify_all();
    if (m_Worker.joinable()) m_Worker.join();
}

void FileRemover::RemoveLater(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();  // a link is removed as itself
    {
        std::lock_guard lock(m_Mutex);
        m_Queue.push_back(std::move(path));
        if (!m_Worker.joinable()) {
            m_Worker = std::thread([this] { Run(); });
            pthread_setname_np(m_Worker.native_handle(), "quon-remove");
        }
    }
    m_Changed.notify_all();
}

void FileRemover::Drain() {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.empty() && !m_Busy; });
}

void FileRemover::Run() {
    std::unique_lock lock(m_Mutex);
    while (true) {
        m_Changed.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
        if (m_Queue.empty()) return;  // stopping, nothing left
        std::string path = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Set before the lock is released: the queue may already be empty while this path is still
        // being removed, and Drain must not return then.
        m_Busy = true;
        lock.unlock();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);  // what cannot be removed is left for the next start
        lock.lock();
        m_Busy = false;
        // Wakes Drain, which shares this condition variable with the worker's own wait.
        m_Changed.notify_all();
    }
}

}  // namespace Platform
