// `quon run --watch SRC`: the game picks up what changes in a `quon pack` source tree while it
// runs. Every few frames the tree's modification times and sizes are compared with the last
// look; on a change the tree is packed again as `quon pack` packs it (broken input is refused
// with the file and the reason, and nothing of the running set changes), the files whose
// digests differ from the stored set's are committed into the storage folder as an update
// commits, and then applied: Lua modules are run again, bundles are unloaded once no request
// holds them, so the next request reads the new file.
//
// Everything runs in BetweenFrames, which the run loop calls between two engine frames on the
// main thread: never inside a broadcast, a load callback or an action pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QuonApp {

class LiveReload {
public:
    // source: the pack source tree; the tree is looked at every pollFrames calls.
    explicit LiveReload(std::string source, int pollFrames = 30);

    void BetweenFrames();
    // The next BetweenFrames looks at the tree at once (F5 in the window).
    void LookNow() { m_LookNow = true; }

    // Bundles whose new file waits for their holders to let go (for tests and the log).
    const std::set<std::string>& WaitingBundles() const { return m_Waiting; }

private:
    struct Stamp {
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    using Snapshot = std::map<std::string, Stamp>;

    Snapshot Look() const;
    void Repack();
    // The stored set's files that the new pack changes or adds.
    std::vector<std::string> ChangedFiles(const std::string& newList) const;
    bool CommitIntoStorage(const std::vector<std::string>& names, std::string& error) const;
    void Apply(const std::vector<std::string>& names);
    void UnloadWaitingBundles();

    std::string m_Source;
    std::string m_PackFolder;  // the latest pack's output, beside the stored set
    int m_PollFrames;
    int m_Calls = 0;
    bool m_LookNow = false;
    Snapshot m_Seen;
    std::set<std::string> m_Waiting;
    std::set<std::string> m_Told;  // waiting bundles whose holders were logged
};

}  // namespace QuonApp
