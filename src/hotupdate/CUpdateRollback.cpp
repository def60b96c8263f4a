/*
 * Keeps the files an update replaces until the new set has proved itself, and puts them back when
 * it fails. PrepareCommit writes a manifest into the commit's trash folder and EndCommit renames
 * that folder to ".previous"; the pending state then lives in files there, not in objects. While
 * the game runs, CUpdateWatch confirms the set, which drops ".previous", or a "failed" or "crash"
 * file appears in it. AtStart acts on those at the next run, so it must come before anything reads
 * the resources.
 */
#include "hotupdate/CUpdateRollback.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CAppConst.h"
#include "core/CMain.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateStaging.h"
#include "platform/app/CrashHandler.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/net/DurableFile.h"
#include "platform/net/FileRemover.h"

namespace fs = std::filesystem;

namespace Framework {
namespace {

constexpr std::string_view kManifestHeader = "quon previous set 1";
constexpr std::string_view kRollbackHeader = "quon rollback journal 1";

// "a/b//" becomes "a/b", and a lone "/" stays. Folders are inspected and renamed without the slash
// because a trailing one makes the system follow a link instead of seeing the link itself.
std::string NoSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

enum class Entry { Missing, Folder, Link, File };

// Looks at the path itself, so a link to a folder is Link, not Folder. A failed query counts as
// Missing, and File covers whatever is neither link nor folder.
Entry Inspect(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return Entry::Missing;
    if (fs::is_symlink(status)) return Entry::Link;
    return fs::is_directory(status) ? Entry::Folder : Entry::File;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A version text as one line (the server's may carry a carriage return).
std::string OneLine(std::string text) {
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    return text;
}

// Where the commit's trash (its second links of the replaced files) and journal are.
std::string AreaOf(const std::string& root) { return root + std::string(kUpdateAreaName) + "/"; }
std::string TrashOf(const std::string& root) { return AreaOf(root) + "trash/"; }

// The old set's name can be given back: the name is a file (or nothing) under real folders.
enum class Kind { Replaced, Added, Conflict };
// For "a/b/c.txt" the loop inspects "a", then "a/b". A missing parent settles it as Added, since
// nothing can exist below it; a file or link there is a Conflict. Only under real folders does the
// last switch look at the name itself.
Kind KindOf(const std::string& root, const std::string& name) {
    size_t slash = 0;
    while ((slash = name.find('/', slash)) != std::string::npos) {
        switch (Inspect(root + name.substr(0, slash))) {
            case Entry::Folder: break;
            case Entry::Missing: return Kind::Added;
            default: return Kind::Conflict;  // a file or a link where the new set needs a folder
        }
        ++slash;
    }
    switch (Inspect(root + name)) {
        case Entry::File: return Kind::Replaced;
        case Entry::Missing: return Kind::Added;
        default: return Kind::Conflict;
    }
}

}  // namespace

// ---- the watch of a game started on a pending set ----

class CUpdateWatch : public Platform::EngineService {
public:
    explicit CUpdateWatch(Platform::Engine&) {}
    ~CUpdateWatch() override {
        if (m_Watching) Platform::CrashHandler::SetMarker("");
    }

    // The marker is armed before the hook exists, so a crash ahead of the first frame's end counts
    // too. m_Hook holds one id: a second Begin without Stop would lose the first hook, hence
    // WatchGame's check.
    void Begin(const std::string& root) {
        m_Root = root;
        m_Watching = true;
        Platform::CrashHandler::SetMarker(CUpdateRollback(root).PreviousPath() + "crash");
        m_Hook = Platform::Engine::Current().AddPhaseHook(Platform::FramePhase::EndOfFrame, [this] { Frame(); });
    }
    bool Watching() const { return m_Watching; }

    void Stop() {
        if (!m_Watching) return;
        m_Watching = false;
        Platform::CrashHandler::SetMarker("");
        Platform::Engine::Current().RemovePhaseHook(m_Hook);
    }
    // Stops first, so the crash marker no longer points into ".previous" when that folder is moved
    // away.
    bool Confirm(const std::string& why) {
        const CUpdateRollback rollback(m_Root);
        Stop();
        return rollback.Confirm(why);
    }

private:
    void Frame() {
        const CMain* main = CMain::Instance.Get();
        if (!main) return;
        if (!main->StartFailure().empty()) {
            // One line: the error's first line.
            std::string reason = main->StartFailure();
            reason = reason.substr(0, reason.find('\n'));
            const CUpdateRollback rollback(m_Root);
            std::string error;
            if (!Platform::DurableFile::WriteAtomic(rollback.PreviousPath() + "failed", reason + "\n", &error))
                Platform::Log::Error("cannot record the failed start of the new resources: " + error);
            // With the watch ended, ConfirmFromScript returns false. The resource files stay as
            // they are until the next AtStart.
            Stop();
            return;
        }
        if (!main->IsInitFramework()) return;
        const double now = Platform::Engine::Current().Time().unscaledTime;
        // The clock starts at the first frame that finds the framework initialised. With m_Since =
        // 3.2, the first frame at 13.2 or later confirms the set; the 1e-9 absorbs rounding in the
        // subtraction.
        if (!m_Started) {
            m_Started = true;
            m_Since = now;
        } else if (now - m_Since + 1e-9 >= CUpdateRollback::kConfirmSeconds) {
            Confirm("the game has run 10 s");
        }
    }

    std::string m_Root;
    bool m_Watching = false;
    bool m_Started = false;
    double m_Since = 0.0;
    Platform::HookId m_Hook = 0;
};

// ---- the previous set ----

CUpdateRollback::CUpdateRollback(std::string root) : m_Root(std::move(root)) {}

std::string CUpdateRollback::PreviousPath() const { return m_Root + std::string(kPreviousSetName) + "/"; }

bool CUpdateRollback::Pending() const { return Inspect(PreviousPath() + "previous.txt") == Entry::File; }

// Has to run while the folder still holds the old set, because KindOf inspects it. An old set that
// cannot be kept is not an error: it only turns the "back" line into "packaged".
bool CUpdateRollback::PrepareCommit(const std::vector<std::string>& names, const std::string& newVersion, bool keep,
                                    std::string& error) const {
    // Only one previous set: the one this commit replaces.
    DropPrevious();
    const std::string trash = TrashOf(m_Root);
    std::error_code ec;
    // EndCommit takes this file as the sign that the commit keeps its old set, so one left by an
    // earlier commit would mislead it when keep is off.
    fs::remove(trash + "previous.txt", ec);
    if (!keep) return true;
    if (Inspect(NoSlash(trash)) != Entry::Folder) {
        fs::remove(NoSlash(trash), ec);  // a link or a file is removed as itself
        // create_directory also returns false when the folder already exists, so only false with
        // an error code is a failure.
        if (!fs::create_directory(NoSlash(trash), ec) && ec) {
            error = "cannot create " + trash + ": " + ec.message();
            return false;
        }
    }
    // Where the old set cannot be given back name by name (a folder replaced by a file or the
    // other way round, a list missing), the way back is the packaged set.
    bool kept = Inspect(m_Root + "files.txt") == Entry::File && Inspect(m_Root + "version.txt") == Entry::File;
    std::string lines;
    for (const std::string& name : names) {
        const Kind kind = KindOf(m_Root, name);
        kept = kept && kind != Kind::Conflict;
        // Added names get a line too, because a line's position is the number of its copy: with a
        // replaced, b added and c replaced, the copies are "1" and "3".
        lines += (kind == Kind::Replaced ? "replaced " : "added ") + name + "\n";
    }
    std::string manifest(kManifestHeader);
    manifest += "\nold " + OneLine(ReadText(m_Root + "version.txt")) + "\nnew " + OneLine(newVersion) + "\nback " +
                (kept ? "kept" : "packaged") + "\n" + lines;
    return Platform::DurableFile::WriteReplacing(trash + "previous.txt", manifest, &error);
}

bool CUpdateRollback::EndCommit(std::string& error) const {
    const std::string area = AreaOf(m_Root), trash = TrashOf(m_Root);
    std::error_code ec;
    if (Inspect(trash + "previous.txt") != Entry::File) {
        fs::remove(area + "journal", ec);
        return true;
    }
    // The commit is done once its journal has left the update area.
    fs::rename(area + "journal", trash + "journal", ec);
    if (ec) {
        error = "cannot end the commit: " + ec.message();
        return false;
    }
    // A run cut here leaves the journal in the trash and none in the area. AtStart recognises the
    // commit by that state and calls Promote itself.
    CCrashPoint::Hit("before-previous-set");
    if (!Promote(error)) {
        // The new set stands; it has no way back but the packaged set.
        Platform::Log::Error("the replaced resources are not kept: " + error);
        error.clear();
    }
    return true;
}

bool CUpdateRollback::Promote(std::string& error) const {
    std::error_code ec;
    // A folder cannot be renamed onto one that has content, so an older kept set leaves first.
    if (Inspect(NoSlash(PreviousPath())) != Entry::Missing) DropPrevious();
    fs::rename(NoSlash(TrashOf(m_Root)), NoSlash(PreviousPath()), ec);
    if (ec) {
        error = "cannot keep the replaced resources in " + PreviousPath() + ": " + ec.message();
        return false;
    }
    return Platform::DurableFile::Sync(NoSlash(m_Root), &error);
}

// The rename ends Pending in one step, whereas deleting in place could be cut halfway and leave a
// manifest without its copies. That is why in-place removal is only the fallback.
void CUpdateRollback::DropPrevious() const {
    const std::string previous = NoSlash(PreviousPath());
    if (Inspect(previous) == Entry::Missing) return;
    static int counter = 0;
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string aside =
        m_Root + std::string(kTrashPrefix) + "previous-" + std::to_string(stamp) + "-" + std::to_string(++counter);
    std::error_code ec;
    fs::rename(previous, aside, ec);
    if (ec) {
        fs::remove_all(previous, ec);
        return;
    }
    Platform::FileRemover::Current().RemoveLater(aside);
}

// One unknown line voids the whole manifest, since skipping it would shift the numbers of the
// copies after it.
std::optional<CUpdateRollback::Manifest> CUpdateRollback::ReadManifest() const {
    auto lines = CResourceList::SplitLines(ReadText(PreviousPath() + "previous.txt"));
    if (lines.size() < 4 || lines[0] != kManifestHeader || !lines[1].starts_with("old ") ||
        !lines[2].starts_with("new ") || !lines[3].starts_with("back "))
        return std::nullopt;
    Manifest m;
    m.oldVersion = lines[1].substr(4);
    m.newVersion = lines[2].substr(4);
    m.kept = lines[3] == "back kept";
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        const bool replaced = line.starts_with("replaced ");
        if (!replaced && !line.starts_with("added ")) return std::nullopt;
        // "replaced " has 9 characters and "added " has 6, so "added ui/a.txt" yields "ui/a.txt".
        std::string name = line.substr(replaced ? 9 : 6);
        // CheckName returns a reason for a name it refuses. These names are appended to the root
        // and then removed or renamed over, so a refused one voids the manifest.
        if (!CResourceList::CheckName(name).empty()) return std::nullopt;
        m.names.emplace_back(replaced, std::move(name));
    }
    return m;
}

bool CUpdateRollback::Confirm(const std::string& why) const {
    // Nothing waits any more when a commit that keeps nothing (live reload) dropped the kept set.
    if (!Pending()) return false;
    auto manifest = ReadManifest();
    DropPrevious();
    Platform::Log::Info("resource version " + (manifest ? manifest->newVersion : std::string("?")) + " confirmed (" +
                        why + ")");
    return true;
}

// The order matters. An unfinished commit is promoted first, as Pending looks only in ".previous";
// an interrupted rollback is resumed before new reasons are weighed, because the folder may hold a
// mix of both sets.
void CUpdateRollback::AtStart() const {
    const std::string area = AreaOf(m_Root), trash = TrashOf(m_Root), previous = PreviousPath();
    // A commit cut after its journal left the area and before the kept set became ".previous".
    if (Inspect(trash + "journal") == Entry::File && Inspect(area + "journal") == Entry::Missing) {
        std::string error;
        if (!Promote(error)) Platform::Log::Error("the replaced resources are not kept: " + error);
    }
    if (!Pending()) return;
    std::error_code ec;
    if (Inspect(previous + "rollback") == Entry::File) {
        auto lines = CResourceList::SplitLines(ReadText(previous + "rollback"));
        RollBack(lines.size() > 1 ? lines[1] : std::string("a rollback was under way"));
        return;
    }
    // Stays empty while the set gets another try. After the first crashed start "crash" is renamed
    // to "crashed"; after the second, "crash" is there again beside "crashed" and the set is
    // rolled back.
    std::string reason;
    if (Inspect(previous + "failed") == Entry::File) {
        reason = "failed to start (" + OneLine(ReadText(previous + "failed")) + ")";
    } else if (Inspect(previous + "crash") == Entry::File) {
        // A crashed start; the second before the set is confirmed rolls back. Starts that ended
        // otherwise (closed, killed) count neither way.
        if (Inspect(previous + "crashed") == Entry::File)
            reason = "crashed twice before it was confirmed (" + OneLine(ReadText(previous + "crash")) + ")";
        else
            fs::rename(previous + "crash", previous + "crashed", ec);
    }
    if (!reason.empty()) RollBack(reason);
}

// Moves the kept copies back, or falls back to the packaged set through packaged(). The resource
// folder is unchanged until the "rollback" file is written; after that, a cut leads back here
// through AtStart.
void CUpdateRollback::RollBack(const std::string& reason) const {
    const std::string previous = PreviousPath();
    auto manifest = ReadManifest();
    auto packaged = [&](const std::string& why) {
        // Extraction replaces the whole folder, ".previous" with it.
        Platform::Log::Warning("update rollback: resource version " + (manifest ? manifest->newVersion : "?") + " " +
                               reason + "; back to the packaged resources (" + why + ")");
        HotUpdateEnv::SetPreference(CHotUpdate::kExtractMarkerKey, "");
        DropPrevious();
    };
    // Recorded before any file moves, so a cut rollback still leaves the version marked for
    // FailedVersion.
    if (manifest) HotUpdateEnv::SetPreference(kFailedKey, HotUpdateEnv::AppVersion() + "\n" + manifest->newVersion);
    if (!manifest) return packaged("the kept set's manifest is damaged");
    // Only a fresh rollback is checked. On a resumed one, copies already moved back are gone from
    // ".previous", which these checks would take for damage.
    if (Inspect(previous + "rollback") != Entry::File) {
        if (!manifest->kept) return packaged("the update kept no copy of what it replaced");
        for (size_t i = 0; i < manifest->names.size(); ++i)
            if (manifest->names[i].first && Inspect(previous + std::to_string(i + 1)) != Entry::File)
                return packaged("the kept copy of " + manifest->names[i].second + " is missing");
        for (const char* list : {"files.txt", "version.txt"})
            if (Inspect(previous + list) != Entry::File) return packaged(std::string("the kept ") + list + " is missing");
        std::string error;
        if (!Platform::DurableFile::WriteAtomic(previous + "rollback", std::string(kRollbackHeader) + "\n" + reason + "\n",
                                                &error))
            return packaged(error);
        CCrashPoint::Hit("after-rollback-journal");
    }
    std::string error;
    if (!RestoreKept(*manifest, error)) return packaged(error);
    Platform::Log::Warning("update rollback: resource version " + manifest->newVersion + " " + reason +
                           "; back to resource version " + manifest->oldVersion);
    DropPrevious();
}

// Every step can be taken again after a cut: a copy already back is missing from ".previous",
// an added file already removed is missing from the folder.
bool CUpdateRollback::RestoreKept(const Manifest& manifest, std::string& error) const {
    const std::string previous = PreviousPath();
    std::error_code ec;
    for (size_t i = 0; i < manifest.names.size(); ++i) {
        const auto& [replaced, name] = manifest.names[i];
        const std::string to = m_Root + name;
        if (!replaced) {
            if (Inspect(to) == Entry::File || Inspect(to) == Entry::Link) fs::remove(to, ec);
        } else {
            const std::string from = previous + std::to_string(i + 1);
            if (Inspect(from) == Entry::Missing) continue;
            // A file cannot be renamed over a folder, so a folder holding the name goes first with
            // its contents. An existing file is replaced by the rename itself.
            if (Inspect(to) == Entry::Folder) fs::remove_all(to, ec);
            fs::rename(from, to, ec);
        }
        if (ec) {
            error = "cannot put " + name + " back: " + ec.message();
            return false;
        }
        if (i == 0) CCrashPoint::Hit("between-restores");
    }
    for (const char* list : {"files.txt", "version.txt"}) {
        if (Inspect(previous + list) == Entry::Missing) continue;
        fs::rename(previous + list, m_Root + list, ec);
        if (ec) {
            error = std::string("cannot put ") + list + " back: " + ec.message();
            return false;
        }
    }
    // RollBack drops ".previous" and the rollback journal right after this. Without the sync, a
    // power cut could lose the restored files along with the record needed to finish the work.
    return Platform::DurableFile::SyncFileSystem(m_Root, &error);
}

// ---- the game ----

void CUpdateRollback::WatchGame() {
    const std::string root = CAppConst::AssetBundleRootPath();
    if (!CUpdateRollback(root).Pending()) return;
    auto& watch = Platform::Engine::Current().Service<CUpdateWatch>();
    if (!watch.Watching()) watch.Begin(root);
}

bool CUpdateRollback::ConfirmFromScript() {
    auto* watch = Platform::Engine::Current().FindService<CUpdateWatch>();
    // Also false once the timer has confirmed the set or the start has failed, since both end the
    // watch.
    if (!watch || !watch->Watching()) return false;
    return watch->Confirm("the game said so");
}

// ---- the failed version ----

std::string CUpdateRollback::FailedVersion() {
    const std::string record = HotUpdateEnv::GetPreference(kFailedKey, "");
    if (record.empty()) return "";
    const size_t line = record.find('\n');
    if (line == std::string::npos || record.substr(0, line) != HotUpdateEnv::AppVersion()) {
        HotUpdateEnv::SetPreference(kFailedKey, "");  // another app version: it starts afresh
        return "";
    }
    return record.substr(line + 1);
}

bool CUpdateRollback::RefusesServerVersion(const std::string& serverVersion, const std::string& localVersion) {
    const std::string failed = FailedVersion();
    // Only an exact match is refused, so a later version is still fetched. OneLine is applied
    // because PrepareCommit cleaned the recorded version the same way.
    if (failed.empty() || OneLine(serverVersion) != failed) return false;
    Platform::Log::Info("resource version " + failed + " failed to start here before: it is not fetched again (staying on " +
                        OneLine(localVersion) + ")");
    return true;
}

}  // namespace Framework
