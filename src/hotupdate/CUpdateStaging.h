// Staging and commit of a hot update, inside the storage folder:
//   .update/stage/NAME   downloads; one that fails its digest is removed at once, and a staged file
//                        is reused by a later run only after its digest was checked again; a
//                        transfer cut short leaves the bytes that arrived, to be resumed
//   .update/transfers.txt  "name|md5|size" of what each staged name is being fetched for
//   .update/patching     a patch's result until it has passed its checks
//   .update/files.txt    the new list, .update/version.txt the new version (written at commit)
//   .update/journal      the names to move; its presence means "a commit is under way"
//   .update/trash/N      a second link to each replaced file, so the commit's renames free nothing
//                        (and of the old lists); kept as ".previous" when the commit keeps the
//                        replaced set (CUpdateRollback)
//   .trash-ID            an update area moved aside, removed on a worker thread (or next start)
// The game only ever sees the old set or the new one: the files are moved into place by renames
// only after everything is verified, synced and journalled, and the journal lets the next start
// finish a commit that was cut short before anything reads the folder.
// Nothing is written, renamed or removed through a link: a link met inside the storage folder is
// removed as the entry itself. Where the new set needs a folder in place of an old file, or a
// file in place of an old folder, the commit replaces it (after the journal, so a redo after a
// cut finds the same step to take).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

// Named points of the commit where a test-only switch makes the process die at once.
class CCrashPoint {
public:
    static void Arm(std::string name);  // "" disarms
    static void Hit(std::string_view name);
};

// What a staged file must hash to: the list's MD5 and, for a signed list, the SHA-256 the
// signature covers (empty: not checked). Hexadecimal, letter case ignored.
struct CStagedDigests {
    std::string md5;
    std::string sha256;
};

class CUpdateStaging {
public:
    explicit CUpdateStaging(std::string root);  // the storage folder, ending with "/"

    const std::string& Root() const { return m_Root; }
    std::string AreaPath() const;
    std::string StagedPath(const std::string& name) const;
    // True when path, taken lexically, lies below the storage folder.
    bool IsUnderRoot(const std::string& path) const;

    // Creates the folders a download of name needs; false with the reason. Folders named in
    // prepared are known to be ready; those this call makes ready are added.
    // keepFile: a kept partial file of name stays (it is resumed).
    bool PrepareDownload(const std::string& name, std::string& error, std::set<std::string>& prepared,
                         bool keepFile = false) const;
    // Every staged file passes here before it counts: empty when the digests of its bytes (a
    // download's computed on the way, any other's read from the file) are the expected ones,
    // else the reason, for the log.
    static std::string CheckDigests(const std::string& name, const CStagedDigests& expected, const CStagedDigests& actual);
    // The same check of the file at path, its digests read from it (a file it cannot read fails).
    static std::string CheckFile(const std::string& name, const CStagedDigests& expected, const std::string& path);
    // A staged file from an earlier run whose digests match.
    bool HasStaged(const std::string& name, const CStagedDigests& expected) const;

    // Transfers cut short keep their bytes in the staging area. What each staged name is for
    // ("name|md5|size" lines) is written before the transfers start, so that a later attempt (a
    // retry, or the next start after a kill) resumes only a file whose listed digest is the same.
    bool WriteTransfers(const std::string& lines, std::string& error) const;
    std::map<std::string, std::string> ReadTransfers() const;  // name -> md5, lower case
    // The bytes of name kept from an earlier attempt for the same digest: a regular file shorter
    // than size, recorded with md5; 0 when there is nothing to resume.
    uint64_t ResumableBytes(const std::string& name, const std::string& md5, int64_t size,
                            const std::map<std::string, std::string>& recorded) const;
    // Where a patch's result is written before it has passed its checks (one at a time).
    std::string PatchingPath() const { return AreaPath() + "patching"; }
    // Moves a checked result into the staging area as name (its folders prepared).
    bool StagePatched(const std::string& name, std::string& error) const;

    // Syncs the staged files, writes the new list and version and the journal, then moves
    // everything into place (Recover). False with the reason; calling it again continues.
    // keepPrevious: the replaced set is kept until the new one is confirmed (CUpdateRollback);
    // otherwise an older kept set is dropped, since it no longer fits what the folder holds.
    bool Commit(const std::vector<std::string>& names, const std::string& filesTxt, const std::string& versionTxt,
                std::string& error, bool keepPrevious = false) const;
    bool HasJournal() const;
    // Completes a journalled commit; then removes the update area.
    bool Recover(std::string& error) const;
    // Removes the update area (after a commit, or stale staged files of an update that is no
    // longer wanted): moved aside at once, removed by a worker thread.
    void Discard() const;
    // What a run that died before its worker finished left aside.
    void RemoveLeftoverTrash() const;

private:
    std::string m_Root;
};

}  // namespace Framework
