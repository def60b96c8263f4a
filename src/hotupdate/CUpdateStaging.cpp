#include "hotupdate/CUpdateStaging.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollback.h"
#include "platform/loop/Log.h"
#include "platform/codec/Codec.h"
#include "platform/net/DurableFile.h"
#include "platform/net/FileRemover.h"

namespace fs = std::filesystem;

namespace Framework {
namespace {

std::string& ArmedPoint() {
    static std::string armed;
    return armed;
}

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

constexpr std::string_view kJournalHeader = "quon update journal 1";

// A path without the trailing slash, so that lstat and removal see a link itself.
std::string NoSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

enum class Entry { Missing, Folder, Link, Other };

// The entry itself, never what a link points to.
Entry Inspect(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return Entry::Missing;
    if (fs::is_symlink(status)) return Entry::Link;
    return fs::is_directory(status) ? Entry::Folder : Entry::Other;
}

// Makes base + rel a real folder, one segment at a time, never through a link: a link on the way
// is removed as the entry itself; a file on the way is removed when replaceFiles (the set now
// needs a folder there), else it is an error. base must be a real folder.
bool MakeRealFolder(const std::string& base, const std::string& rel, bool replaceFiles, std::string& error) {
    std::string path = NoSlash(base);
    size_t start = 0;
    while (start < rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        if (slash > start) {
            path += "/" + rel.substr(start, slash - start);
            Entry entry = Inspect(path);
            if (entry == Entry::Other && !replaceFiles) {
                error = "a file is in the way of the folder " + path;
                return false;
            }
            std::error_code ec;
            if (entry == Entry::Link || entry == Entry::Other) {
                if (!fs::remove(path, ec)) {
                    error = "cannot remove " + path + ": " + ec.message();
                    return false;
                }
                entry = Entry::Missing;
            }
            if (entry == Entry::Missing && !fs::create_directory(path, ec) && ec) {
                error = "cannot create the folder " + path + ": " + ec.message();
                return false;
            }
        }
        start = slash + 1;
    }
    return true;
}

std::string FolderOf(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Removes whatever is at path (a link as itself, a folder with its contents).
bool RemoveEntry(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::remove_all(NoSlash(path), ec);
    if (ec) error = "cannot remove " + path + ": " + ec.message();
    return !ec;
}

}  // namespace

void CCrashPoint::Arm(std::string name) { ArmedPoint() = std::move(name); }

void CCrashPoint::Hit(std::string_view name) {
    if (!ArmedPoint().empty() && ArmedPoint() == name) {
        Platform::Log::Error("crash point " + std::string(name));
        std::_Exit(86);
    }
}

CUpdateStaging::CUpdateStaging(std::string root) : m_Root(std::move(root)) {}

std::string CUpdateStaging::AreaPath() const { return m_Root + std::string(kUpdateAreaName) + "/"; }

std::string CUpdateStaging::StagedPath(const std::string& name) const { return AreaPath() + "stage/" + name; }

bool CUpdateStaging::IsUnderRoot(const std::string& path) const {
    fs::path root = fs::path(m_Root).lexically_normal();
    fs::path target = fs::path(path).lexically_normal();
    auto rel = target.lexically_relative(root);
    if (rel.empty() || rel.is_absolute()) return false;
    return *rel.begin() != ".." && *rel.begin() != ".";
}

bool CUpdateStaging::PrepareDownload(const std::string& name, std::string& error, std::set<std::string>& prepared,
                                     bool keepFile) const {
    std::string part = StagedPath(name);
    if (!IsUnderRoot(part) || !IsUnderRoot(m_Root + name)) {
        error = "path outside the storage folder: " + name;
        return false;
    }
    // The area's own folders are never replaced; below them a stale staged file or folder of an
    // earlier list gives way to what this list needs.
    const std::string folder = "stage/" + FolderOf(name);
    if (!prepared.count(folder)) {
        if (!MakeRealFolder(m_Root, std::string(kUpdateAreaName) + "/stage", false, error) ||
            !MakeRealFolder(AreaPath() + "stage/", FolderOf(name), true, error))
            return false;
        prepared.insert(folder);
    }
    if (keepFile && Inspect(part) == Entry::Other) return true;
    return RemoveEntry(part, error);
}

std::string CUpdateStaging::CheckDigests(const std::string& name, const CStagedDigests& expected,
                                         const CStagedDigests& actual) {
    if (CResourceList::Lower(actual.md5) != CResourceList::Lower(expected.md5))
        return name + " : md5 " + actual.md5 + " does not match the list's " + expected.md5;
    if (!expected.sha256.empty() && CResourceList::Lower(actual.sha256) != CResourceList::Lower(expected.sha256))
        return name + " : sha256 " + actual.sha256 + " does not match the signed " + expected.sha256;
    return {};
}

bool CUpdateStaging::WriteTransfers(const std::string& lines, std::string& error) const {
    if (!MakeRealFolder(m_Root, std::string(kUpdateAreaName), false, error)) return false;
    return Platform::DurableFile::WriteReplacing(AreaPath() + "transfers.txt", lines, &error);
}

std::map<std::string, std::string> CUpdateStaging::ReadTransfers() const {
    std::map<std::string, std::string> recorded;
    std::string text;
    if (Inspect(AreaPath() + "transfers.txt") != Entry::Other || !ReadAll(AreaPath() + "transfers.txt", text)) return recorded;
    for (const std::string& line : CResourceList::SplitLines(text)) {
        const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b != std::string::npos) recorded[line.substr(0, a)] = CResourceList::Lower(line.substr(a + 1, b - a - 1));
    }
    return recorded;
}

uint64_t CUpdateStaging::ResumableBytes(const std::string& name, const std::string& md5, int64_t size,
                                        const std::map<std::string, std::string>& recorded) const {
    auto it = recorded.find(name);
    const std::string path = StagedPath(name);
    if (it == recorded.end() || it->second != CResourceList::Lower(md5) || !IsUnderRoot(path) || Inspect(path) != Entry::Other) return 0;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return 0;
    const uint64_t kept = fs::file_size(path, ec);
    return !ec && kept < static_cast<uint64_t>(size) ? kept : 0;
}

bool CUpdateStaging::StagePatched(const std::string& name, std::string& error) const {
    std::error_code ec;
    fs::rename(PatchingPath(), StagedPath(name), ec);
    if (ec) error = "cannot stage " + name + ": " + ec.message();
    return !ec;
}

bool CUpdateStaging::HasStaged(const std::string& name, const CStagedDigests& expected) const {
    std::string path = StagedPath(name);
    std::error_code ec;
    if (!IsUnderRoot(path) || !fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    return CheckFile(name, expected, path).empty();
}

std::string CUpdateStaging::CheckFile(const std::string& name, const CStagedDigests& expected, const std::string& path) {
    try {
        CStagedDigests actual{Platform::Codec::Md5FileHex(path), {}};
        if (!expected.sha256.empty()) actual.sha256 = Platform::Codec::Sha256FileHex(path);
        return CheckDigests(name, expected, actual);
    } catch (const std::exception& e) {
        return name + " : " + e.what();
    }
}

bool CUpdateStaging::HasJournal() const {
    return Inspect(NoSlash(AreaPath())) == Entry::Folder && Inspect(AreaPath() + "journal") == Entry::Other;
}

bool CUpdateStaging::Commit(const std::vector<std::string>& names, const std::string& filesTxt,
                            const std::string& versionTxt, std::string& error, bool keepPrevious) const {
    if (HasJournal()) return Recover(error);
    std::string area = AreaPath();
    if (!MakeRealFolder(m_Root, std::string(kUpdateAreaName), false, error)) return false;
    if (!CUpdateRollback(m_Root).PrepareCommit(names, versionTxt, keepPrevious, error)) return false;
    if (!Platform::DurableFile::WriteReplacing(area + "files.txt", filesTxt, &error)) return false;
    if (!Platform::DurableFile::WriteReplacing(area + "version.txt", versionTxt, &error)) return false;
    // One sync for every staged file and the two lists; the journal promises they are all on disk.
    if (!Platform::DurableFile::SyncFileSystem(area, &error)) return false;
    std::string journal(kJournalHeader);
    journal += '\n';
    for (const std::string& name : names) journal += name + '\n';
    if (!Platform::DurableFile::WriteAtomic(area + "journal", journal, &error)) return false;
    CCrashPoint::Hit("after-journal");
    return Recover(error);
}

bool CUpdateStaging::Recover(std::string& error) const {
    std::string area = AreaPath();
    if (Inspect(NoSlash(m_Root)) != Entry::Folder) {
        error = "the storage folder " + m_Root + " is not a real folder";
        return false;
    }
    std::string journal;
    if (!ReadAll(area + "journal", journal)) {
        error = "cannot read " + area + "journal";
        return false;
    }
    auto lines = CResourceList::SplitLines(journal);
    if (lines.empty() || lines.front() != kJournalHeader) {
        error = "damaged update journal";
        return false;
    }
    std::error_code ec;
    std::set<std::string> realFolders;  // checked in this pass: most names share a few folders
    // Each replaced file keeps a second name in the trash, so its rename frees nothing: freeing
    // tens of megabytes is left to a worker once the commit is done (Discard).
    const std::string trash = area + "trash/";
    if (!MakeRealFolder(area, "trash", false, error)) return false;
    int moved = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& name = lines[i];
        if (name.empty()) continue;
        std::string from = StagedPath(name), to = m_Root + name;
        if (!CResourceList::CheckName(name).empty() || !IsUnderRoot(to)) {
            error = "bad name in the update journal: " + name;
            return false;
        }
        if (Inspect(from) == Entry::Missing) continue;  // moved before the cut
        // Nothing is moved through a link, and a file of the old set where the new one needs a
        // folder gives way (a redo after a cut finds the same state or the finished one).
        std::string folder = FolderOf(name);
        if (!folder.empty() && !realFolders.count(folder)) {
            if (!MakeRealFolder(m_Root, folder, true, error)) return false;
            realFolders.insert(folder);
        }
        const std::string kept = trash + std::to_string(i);
        fs::create_hard_link(to, kept, ec);
        if (ec == std::errc::file_exists) {  // a redo after a cut: the earlier link is stale
            fs::remove(kept, ec);
            fs::create_hard_link(to, kept, ec);
        }
        // No link (a new name, a folder, a file system without links): the rename frees it here.
        ec.clear();
        fs::rename(from, to, ec);
        if (ec && Inspect(to) == Entry::Folder) {
            // A folder of the old set where the new one has a file.
            ec.clear();
            if (!RemoveEntry(to, error)) return false;
            fs::rename(from, to, ec);
        }
        if (ec) {
            error = "cannot move " + name + " into place: " + ec.message();
            return false;
        }
        if (++moved == 1) CCrashPoint::Hit("between-renames");
    }
    for (const char* list : {"files.txt", "version.txt"}) {
        if (Inspect(area + list) == Entry::Missing) continue;  // moved before the cut
        if (Inspect(m_Root + list) == Entry::Folder && !RemoveEntry(m_Root + list, error)) return false;
        if (Inspect(m_Root + list) == Entry::Other) {  // the old list, kept like the replaced files
            fs::remove(trash + list, ec);
            fs::create_hard_link(m_Root + list, trash + list, ec);
            ec.clear();
        }
        fs::rename(area + list, m_Root + list, ec);
        if (ec) {
            error = std::string("cannot replace ") + list + ": " + ec.message();
            return false;
        }
        if (list == std::string_view("files.txt")) CCrashPoint::Hit("between-lists");
    }
    // The renames are durable before the journal that would redo them goes.
    if (!Platform::DurableFile::SyncFileSystem(m_Root, &error)) return false;
    if (!CUpdateRollback(m_Root).EndCommit(error)) return false;
    Discard();
    return true;
}

// The area is moved out of the way in one rename and removed by a worker: the trash of a commit
// frees the replaced files there, not on the main thread.
void CUpdateStaging::Discard() const {
    static int counter = 0;
    const std::string area = NoSlash(AreaPath());
    if (Inspect(area) == Entry::Missing) return;
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string trash = m_Root + std::string(kTrashPrefix) + std::to_string(stamp) + "-" + std::to_string(++counter);
    std::error_code ec;
    fs::rename(area, trash, ec);
    if (ec) {
        std::string ignored;
        RemoveEntry(area, ignored);
        return;
    }
    Platform::FileRemover::Current().RemoveLater(trash);
}

void CUpdateStaging::RemoveLeftoverTrash() const {
    std::error_code ec;
    if (Inspect(NoSlash(m_Root)) != Entry::Folder) return;
    for (const auto& entry : fs::directory_iterator(m_Root, ec))
        if (entry.path().filename().string().starts_with(kTrashPrefix))
            Platform::FileRemover::Current().RemoveLater(entry.path().string());
}

}  // namespace Framework
