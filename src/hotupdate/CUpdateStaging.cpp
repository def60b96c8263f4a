#include "hotupdate/CUpdateStaging.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CUtility.h"
#include "hotupdate/CResourceList.h"
#include "platform/loop/Log.h"
#include "platform/net/DurableFile.h"

namespace fs = std::filesystem;

namespace Framework {
namespace {

std::string& ArmedPoint() {
    static std::string armed;
    return armed;
}

std::string LowerHex(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

bool CUpdateStaging::PrepareDownload(const std::string& name, std::string& error) const {
    std::string part = StagedPath(name);
    if (!IsUnderRoot(part) || !IsUnderRoot(m_Root + name)) {
        error = "path outside the storage folder: " + name;
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(part).parent_path(), ec);
    if (ec) {
        error = "cannot create the folder of " + part + ": " + ec.message();
        return false;
    }
    return true;
}

bool CUpdateStaging::HasStaged(const std::string& name, const std::string& md5) const {
    std::string path = StagedPath(name);
    std::error_code ec;
    if (!IsUnderRoot(path) || !fs::is_regular_file(path, ec)) return false;
    try {
        return CUtility::Md5file(path) == LowerHex(md5);
    } catch (const std::exception&) {
        return false;
    }
}

bool CUpdateStaging::HasJournal() const {
    std::error_code ec;
    return fs::exists(AreaPath() + "journal", ec);
}

bool CUpdateStaging::Commit(const std::vector<std::string>& names, const std::string& filesTxt,
                            const std::string& versionTxt, std::string& error) const {
    if (HasJournal()) return Recover(error);
    std::string area = AreaPath();
    std::error_code ec;
    fs::create_directories(area, ec);
    if (ec) {
        error = "cannot create " + area + ": " + ec.message();
        return false;
    }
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
    int moved = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& name = lines[i];
        if (name.empty()) continue;
        std::string from = StagedPath(name), to = m_Root + name;
        if (!CResourceList::CheckName(name).empty() || !IsUnderRoot(to)) {
            error = "bad name in the update journal: " + name;
            return false;
        }
        // Rename first: the folder usually exists, so the common case is one call per file.
        fs::rename(from, to, ec);
        if (ec) {
            std::error_code ignored;
            if (!fs::exists(from, ignored)) continue;  // moved before the cut
            ec.clear();
            fs::create_directories(fs::path(to).parent_path(), ec);
            if (!ec) fs::rename(from, to, ec);
        }
        if (ec) {
            error = "cannot move " + name + " into place: " + ec.message();
            return false;
        }
        if (++moved == 1) CCrashPoint::Hit("between-renames");
    }
    if (fs::exists(area + "files.txt", ec)) {
        fs::rename(area + "files.txt", m_Root + "files.txt", ec);
        if (ec) {
            error = "cannot replace files.txt: " + ec.message();
            return false;
        }
    }
    CCrashPoint::Hit("between-lists");
    if (fs::exists(area + "version.txt", ec)) {
        fs::rename(area + "version.txt", m_Root + "version.txt", ec);
        if (ec) {
            error = "cannot replace version.txt: " + ec.message();
            return false;
        }
    }
    // The renames are durable before the journal that would redo them goes.
    if (!Platform::DurableFile::SyncFileSystem(m_Root, &error)) return false;
    fs::remove(area + "journal", ec);
    Discard();
    return true;
}

void CUpdateStaging::Discard() const {
    std::error_code ec;
    fs::remove_all(AreaPath(), ec);
}

}  // namespace Framework
