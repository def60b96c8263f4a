// The last good set, and the way back to it. A commit of the update flow keeps what it replaces
// until the new set is confirmed, in the storage folder's ".previous":
//   previous.txt  header; "old VERSION", "new VERSION"; "back kept" (the copies below) or
//                 "back packaged" (the packaged set is extracted again); then one line per
//                 journal name, in journal order: "replaced NAME" or "added NAME"
//   N             the old copy of the Nth journal name: the second link the commit made
//   files.txt, version.txt   the old lists (second links too)
//   journal       the commit's journal, moved here as the commit's last step
//   crash         written by the crash handler (armed while a game runs on the new set): it crashed
//   crashed       one crashed start recorded (a second one before confirmation rolls back; a
//                 start closed or killed counts neither way)
//   failed        the game's start-up failed; the text says how
//   rollback      the rollback journal: a rollback under way, finished by the next start
// Storage held: the replaced files only (links share their data with nothing once replaced).
// Confirmation (the game has run 10 s, unscaled, after luaMain.init returned, or a script said
// so) moves ".previous" aside in one rename and a worker removes it. The set the game sees is
// whole at every point: the rollback is journalled like the commit and completed before anything
// reads the folder. A commit over a set still waiting keeps that set as the way back (one kept
// set only); a commit that keeps nothing (live reload) drops the kept set.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Framework {

class CUpdateRollback {
public:
    // How long the game runs (unscaled seconds after luaMain.init returned) before its set counts
    // as good.
    static constexpr double kConfirmSeconds = 10.0;
    // Preference naming the version that failed, with the app version it failed under.
    static constexpr const char* kFailedKey = "failedUpdate";

    explicit CUpdateRollback(std::string root);  // the storage folder, ending with "/"

    std::string PreviousPath() const;  // ".previous/" in the storage folder

    // The commit, before its journal: drops an older previous set, and when keep is set writes
    // the manifest of the set the commit replaces (made durable by the commit's own sync).
    bool PrepareCommit(const std::vector<std::string>& names, const std::string& newVersion, bool keep,
                       std::string& error) const;
    // The commit's last step once its renames are durable: the journal goes (into the kept set,
    // which becomes ".previous", when the commit keeps one).
    bool EndCommit(std::string& error) const;

    // True while a committed set waits for its confirmation.
    bool Pending() const;
    // The start, before anything reads the folder: finishes a commit's last step or a rollback cut
    // short, counts a crash the last run left, and rolls back when the pending set failed.
    void AtStart() const;

    // The game starts on the folder's set: arms the crash marker and watches the start for its
    // confirmation or its failure. Nothing when no set is pending.
    static void WatchGame();
    // A script's confirmation: true when a pending set was confirmed now.
    static bool ConfirmFromScript();

    // The version that failed to start under this app version ("" when none; a record of another
    // app version is forgotten).
    static std::string FailedVersion();
    // The version check: true (with one log line) when the server's version is the one that failed.
    static bool RefusesServerVersion(const std::string& serverVersion, const std::string& localVersion);

private:
    struct Manifest {
        std::string oldVersion, newVersion;
        bool kept = false;
        std::vector<std::pair<bool, std::string>> names;  // replaced?, name
    };
    std::optional<Manifest> ReadManifest() const;
    void RollBack(const std::string& reason) const;
    bool RestoreKept(const Manifest& manifest, std::string& error) const;
    bool Confirm(const std::string& why) const;
    void DropPrevious() const;
    bool Promote(std::string& error) const;

    std::string m_Root;

    friend class CUpdateWatch;
};

}  // namespace Framework
