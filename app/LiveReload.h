// `quon run --watch SRC`: the game picks up what changes in a `quon pack` source tree while it
// runs. Every few frames the tree's modification times and sizes are compared with the last
// look; on a change the tree is packed again as `quon pack` packs it (broken input is refused
// with the file and the reason, and nothing of the running set changes), the files whose
// digests differ from the stored set's are committed into the storage folder as an update
// commits, and then applied: Lua modules are run again, bundles are unloaded once no request
// holds them, so the next request reads the new file, and luaMain:onReload(name) is told of
// each module and bundle.
//
// The pack runs on a worker thread while the game goes on: it reads, checks, builds and stages
// the files. What the engine must decode (images, sounds, fonts, templates) is checked on the
// main thread, which answers the worker's questions in BetweenFrames within a few milliseconds
// a frame. The commit and the apply run in BetweenFrames once the worker is done, so the game's
// folder and what it has loaded change only between two frames: never inside a broadcast, a
// load callback or an action pass. A file above the size cap is refused before anything is read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/bundle/Bundle.h"

namespace QuonApp {

class LiveReload {
public:
    static constexpr uintmax_t kDefaultMaxFileBytes = uintmax_t(256) << 20;

    // source: the pack source tree; the tree is looked at every pollFrames calls; a file larger
    // than maxFileBytes (a link counts as its target) refuses the reload.
    explicit LiveReload(std::string source, int pollFrames = 30, uintmax_t maxFileBytes = kDefaultMaxFileBytes);
    // Stops a pack under way (its staged files stay for the next one) and waits for the worker.
    ~LiveReload();
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;

    void BetweenFrames();
    // Brings the stored set to the tree's state now, on this thread, before the game has loaded
    // anything: the same pack, checks and commit as a change. False (logged) when refused.
    bool SyncNow();
    // The next BetweenFrames looks at the tree at once (F5 in the window).
    void LookNow() { m_LookNow = true; }

    // A pack under way on the worker.
    bool Busy() const { return m_Worker.joinable(); }
    // Bundles whose new file waits for their holders to let go (for tests and the log).
    const std::set<std::string>& WaitingBundles() const { return m_Waiting; }

private:
    struct Stamp {
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    using Snapshot = std::map<std::string, Stamp>;
    using Check = std::function<std::string(const std::string&, const std::vector<uint8_t>&, const Platform::BundleLookup&)>;
    // What a pack leaves for the commit: the changed files, staged, and the new list.
    struct Packed {
        bool ok = false;
        std::string error;     // why it was refused
        std::string storeError;  // why it could not be staged
        std::vector<std::string> changed;
        std::string list, version;
    };

    Snapshot Look() const;
    std::string Oversized(const Snapshot& snapshot) const;
    Packed PackAndStage(const Check& check) const;  // any thread
    bool Commit(const Packed& packed);
    void StartPack();
    void FinishPack();
    // The worker's side of a check that needs the engine: asks the main thread and waits.
    std::string CheckOnMainThread(const std::string& path, const std::vector<uint8_t>& bytes,
                                  const Platform::BundleLookup& bundles);
    void AnswerChecks();
    // The stored set's files that the new pack changes or adds.
    std::vector<std::string> ChangedFiles(const std::string& newList) const;
    void Apply(const std::vector<std::string>& names);
    void UnloadWaitingBundles();

    std::string m_Source;
    std::string m_PackFolder;  // the latest pack's output, beside the stored set
    int m_PollFrames;
    uintmax_t m_MaxFileBytes;
    int m_Calls = 0;
    bool m_LookNow = false;
    Snapshot m_Seen;
    std::set<std::string> m_Waiting;
    std::set<std::string> m_Told;  // waiting bundles whose holders were logged

    // The worker and its one question at a time.
    struct Question {
        const std::string* path = nullptr;
        const std::vector<uint8_t>* bytes = nullptr;
        const Platform::BundleLookup* bundles = nullptr;
        std::string answer;
        bool answered = false;
    };
    std::thread m_Worker;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    Question* m_Question = nullptr;
    bool m_WorkerDone = false;
    bool m_Cancel = false;
    Packed m_Result;
};

}  // namespace QuonApp
