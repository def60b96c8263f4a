// First-run extraction: the packaged resource set is copied into the storage folder on the first
// start, after every app update, and whenever the folder has lost its scripts, its list or a
// readable version. The marker "shouldCopyPersistent" is cleared when copying begins and set
// only once every file was copied and synced, so a cut-short or failed extraction, or one whose
// copies a power cut lost, is redone next start.
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "core/CAppConst.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CResourceList.h"
#include "platform/loop/Log.h"
#include "platform/net/FileRemover.h"

namespace fs = std::filesystem;

namespace Framework {
namespace {

const char* const kMarkerKey = CHotUpdate::kExtractMarkerKey;
const char* const kEventCopyStart = "yomira_game_init;initname,s,开始解压,initid,n,2";
const char* const kEventCopyDone = "yomira_game_init;initname,s,解压成功,initid,n,3";

bool IsUrl(const std::string& path) { return path.starts_with("jar:"); }

// The folder's own entry: without a trailing slash, so a link is seen as the link.
std::string EntryPath(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::optional<CVersion> ReadVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CVersion::Parse(text);
}

bool LocalVersionReadable(const std::string& root) { return ReadVersion(root + "version.txt").has_value(); }

// Extraction is skipped for a folder extracted for this app version; packaged content newer than
// what is stored (a set packed again during development) is then not used: say so.
void WarnIfPackagedIsNewer(const std::string& root, const std::string& content) {
    if (IsUrl(content)) return;
    auto packaged = ReadVersion(content + "version.txt");
    auto stored = ReadVersion(root + "version.txt");
    if (!packaged || !stored) return;
    if (std::pair(packaged->major, packaged->build) < std::pair(stored->major, stored->build)) return;
    if (std::pair(packaged->major, packaged->build) == std::pair(stored->major, stored->build)) {
        // Packed again at the same version: the stored set still wins, but it is not what was packed.
        const auto text = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        std::string version = text(root + "version.txt");
        version.erase(version.find_last_not_of(" \t\r\n") + 1);
        if (text(content + "files.txt") != text(root + "files.txt"))
            Platform::Log::Warning("the packaged files.txt in " + content + " differs from the stored one in " + root +
                                   " at the same version " + version +
                                   ": the stored set runs (quon run --fresh starts over from the packaged one)");
        return;
    }
    Platform::Log::Warning("the packaged resources are newer than the stored ones, but the storage folder was "
                           "extracted for this app version, so they are not copied (quon run --fresh starts over)");
}

}  // namespace

void CHotUpdate::CheckExtractResource() {
    std::string root = CAppConst::AssetBundleRootPath();
    std::error_code ec;
    // A linked storage or script folder would make the update write outside the storage folder:
    // extract into real ones.
    bool intact = fs::is_directory(fs::symlink_status(EntryPath(root), ec)) &&
                  fs::is_directory(fs::symlink_status(root + "lua", ec)) &&
                  fs::exists(root + "files.txt", ec) &&
                  HotUpdateEnv::GetPreference(kMarkerKey, "") == HotUpdateEnv::AppVersion();
    // A missing or unreadable version would stop the version check: extract again instead.
    if (intact && !LocalVersionReadable(root)) {
        Platform::Log::Error("local version.txt is missing or unreadable: extracting the packaged resources again");
        intact = false;
    }
    if (intact) {
        WarnIfPackagedIsNewer(root, CAppConst::AppContentPath());
        CopyFinished();
        return;
    }
    HotUpdateEnv::SetPreference(kMarkerKey, "");
    ++m_ExtractRun;
    StartTask(OnExtractResource());
}

Platform::Task CHotUpdate::OnExtractResource() {
    std::string root = CAppConst::AssetBundleRootPath();
    std::string content = CAppConst::AppContentPath();
    std::error_code ec;
    // What a worker still removes inside the folder must not race the reset.
    Platform::FileRemover::Current().Drain();
    // Without its trailing slash a link is removed as itself, never its target's contents.
    fs::remove_all(EntryPath(root), ec);
    if (!ec) fs::create_directories(root, ec);
    if (ec) {
        ExtractFailed("cannot reset " + root + ": " + ec.message());
        co_return;
    }
    for (const char* name : {"files.txt", "version.txt"}) {
        if (IsUrl(content)) {
            auto request = NewRequest(content + name);
            request->SetDownloadFile(root + name);
            request->Send();
            co_await request;
            if (!request->Error().empty()) {
                ExtractFailed(content + name + " : " + request->Error());
                co_return;
            }
        } else {
            if (!HotUpdateEnv::CopyFile(content + name, root + name, ec)) {
                ExtractFailed("cannot copy " + content + name + ": " + ec.message());
                co_return;
            }
        }
    }
    if (IsUrl(content)) co_await Platform::NextFrame{};
    CopyInfoFileFinished();
}

void CHotUpdate::CopyInfoFileFinished() {
    std::string error;
    auto lines = HotUpdateEnv::ReadAllLines(CAppConst::AssetBundleRootPath() + "files.txt");
    auto names = CResourceList::ParsePackagedNames(lines, error);
    if (!names) {
        ExtractFailed("packaged files.txt is broken: " + error);
        return;
    }
    if (names->empty()) {
        ExtractFailed("packaged files.txt lists no file");
        return;
    }
    filesNeedToCopy = *names;
    InitCopyData(static_cast<int>(filesNeedToCopy.size()));
    CopyMultipleFiles();
}

void CHotUpdate::InitCopyData(int copyNum) {
    if (progressBar) progressBar->Object().SetSwitchedOn(true);
    SetState(HUS_解压资源);
    curCopyNum = 0;
    maxCopyNum = copyNum;
    SendEvent(kEventCopyStart);
}

void CHotUpdate::CopyMultipleFiles() {
    std::string root = CAppConst::AssetBundleRootPath();
    std::string content = CAppConst::AppContentPath();
    CUpdateStaging staging(root);
    int end = std::min(curCopyNum + copyStep, static_cast<int>(filesNeedToCopy.size()));
    for (int i = curCopyNum; i < end && !m_ExtractFailed; ++i) {
        const std::string& name = filesNeedToCopy[i];
        std::string target = root + name;
        if (!staging.IsUnderRoot(target)) {
            ExtractFailed("path outside the storage folder: " + name);
            return;
        }
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (ec) {
            ExtractFailed("cannot create the folder of " + target + ": " + ec.message());
            return;
        }
        StartTask(Copy1File(content + name, target, m_ExtractRun));
    }
}

Platform::Task CHotUpdate::Copy1File(std::string infile, std::string outfile, int run) {
    if (IsUrl(infile)) {
        auto request = NewRequest(infile);
        request->SetDownloadFile(outfile);
        request->Send();
        co_await request;
        co_await Platform::EndOfFrame{};
        if (run != m_ExtractRun) co_return;
        if (!request->Error().empty()) {
            ExtractFailed(infile + " : " + request->Error());
            co_return;
        }
        co_await Platform::EndOfFrame{};
    } else {
        std::error_code ec;
        if (!HotUpdateEnv::CopyFile(infile, outfile, ec)) {
            if (run == m_ExtractRun) ExtractFailed("cannot copy " + infile + ": " + ec.message());
            co_return;
        }
        co_await Platform::EndOfFrame{};
    }
    if (run == m_ExtractRun) CopyFileFinished();
}

void CHotUpdate::CopyFileFinished() {
    if (m_ExtractFailed) return;
    ++curCopyNum;
    if (curCopyNum >= maxCopyNum) {
        // The copies reach the disk before the marker that says they are there (one sync for all).
        std::string error;
        if (!HotUpdateEnv::SyncFileSystem(CAppConst::AssetBundleRootPath(), error)) {
            ExtractFailed("cannot sync the extracted resources: " + error);
            return;
        }
        HotUpdateEnv::SetPreference(kMarkerKey, HotUpdateEnv::AppVersion());
        SendEvent(kEventCopyDone);
        CopyFinished();
    } else if (curCopyNum % copyStep == 0) {
        CopyMultipleFiles();
    }
}

// The game never starts on a partial set: the flow stops at a popup whose button extracts again
// (the marker stays unset, so a restart extracts again too).
void CHotUpdate::ExtractFailed(const std::string& reason) {
    if (m_ExtractFailed) return;
    m_ExtractFailed = true;
    Platform::Log::Error("resource extraction failed: " + reason);
    SetState(HUS_None);
    OpenPopPanel(3);
}

void CHotUpdate::CopyFinished() {
    if (tips) tips->Object().SetSwitchedOn(false);
    SetState(HUS_检测热更新);
    StartTask(CheckUpdate());
}

}  // namespace Framework
