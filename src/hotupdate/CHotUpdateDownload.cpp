// Review check, version check and download. Every request has a connect and a no-progress
// time-out; a time-out is a failed request. Control files and lists that break the format are
// handled as if their request had failed. Downloads stream into the staging area with their
// MD5 computed on the way; only verified files are staged, in list order.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "core/CAppConst.h"
#include "core/CUtility.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CResourceList.h"
#include "platform/loop/Log.h"

namespace fs = std::filesystem;

namespace Framework {
namespace {

const char* const kEventUpdateStart = "yomira_game_init;initname,s,开始热更,initid,n,4";
constexpr float kReviewTimeout = 5.0f;

// Milliseconds since 1970 as a plain decimal integer (the same stamp as the control file's).
std::string MillisecondsNow() {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(static_cast<long long>(std::nearbyint(ms)));
}

// The review files sit beside the control file.
std::string ReviewUrl(const std::string& appVersion) {
    std::string control = CAppConst::UPDATE_URL;
    std::string folder = control.substr(0, control.rfind('/') + 1);
    return folder + "review" + appVersion + ".txt?" + MillisecondsNow();
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

Platform::Task CHotUpdate::RequestReviewState() {
    auto request = NewRequest(ReviewUrl(HotUpdateEnv::AppVersion()));
    request->SetTimeouts({.connectSeconds = std::min(connectTimeout, kReviewTimeout), .stallSeconds = stallTimeout,
                          .totalSeconds = kReviewTimeout});
    request->Send();
    co_await request;
    if (!request->IsNetworkError() && !request->IsHttpError() && request->Text() == "1") CAppConst::REVIEW_STATE = true;
    CheckExtractResource();
}

Platform::Task CHotUpdate::CheckUpdate() {
    needUpdateList.clear();
    hotResSize = 0;
    std::string localVersion;
    try {
        localVersion = CUtility::GetLocalVersion();
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("GetLocalVersion : ") + e.what());
    }
    serverVersionCode = localVersion;

    auto control = NewRequest(CAppConst::HotUrl());
    control->Send();
    co_await control;
    if (!control->Error().empty()) {
        Platform::Log::Error("request update_control.txt : " + control->Error());
    } else if (!ResoveServerInfo(control->Text())) {
        serverVersionCode = localVersion;  // a broken file counts like a failed request
    }
    Platform::Log::Info("本地版本号: " + localVersion);
    Platform::Log::Info("服务器版本： " + serverVersionCode);

    CUpdateStaging staging = Staging();
    if (serverVersionCode == localVersion) {
        staging.Discard();
        HotUpdateFinish();
        co_return;
    }
    auto local = CVersion::Parse(localVersion);
    auto server = CVersion::Parse(serverVersionCode);
    if (!local || !server) {
        Platform::Log::Error("version texts outside the format: local \"" + localVersion + "\", server \"" +
                             serverVersionCode + "\"");
        HotUpdateFinish();
        co_return;
    }
    if (server->major > local->major) {
        OpenPopPanel(2);
        co_return;
    }
    if (server->major != local->major || server->build <= local->build) {
        staging.Discard();
        HotUpdateFinish();
        co_return;
    }

    auto localDigests = CResourceList::LocalDigests(HotUpdateEnv::ReadAllLines(CAppConst::AssetBundleRootPath() + "files.txt"));
    serverFileInfos.clear();
    serverFilesMd5 = {};
    auto list = NewRequest(hotResVersionUrl);
    list->Send();
    co_await list;
    if (!list->Error().empty()) {
        Platform::Log::Error(hotResVersionUrl + " : " + list->Error());
    } else {
        std::string body = list->Text();
        auto lines = CResourceList::SplitLines(body);
        Platform::Log::Error(body);
        std::string error;
        auto entries = CResourceList::ParseServerList(lines, error);
        if (!entries) {
            // Nothing of a broken list is used.
            Platform::Log::Error(hotResVersionUrl + " : list outside the format: " + error);
        } else {
            serverFileInfos = std::move(lines);
            for (const CResourceEntry& entry : *entries) {
                serverFilesMd5[entry.name] = entry.md5;
                if (CResourceList::IsListOrVersionName(entry.name)) continue;  // the commit writes these
                auto it = localDigests.find(entry.name);
                if (it == localDigests.end() || it->second != entry.md5) {
                    needUpdateList.push_back(entry.name);
                    hotResSize += entry.size;
                }
            }
            if (needUpdateList.empty()) staging.Discard();
        }
    }
    InitHotUpdate();
}

bool CHotUpdate::ResoveServerInfo(const std::string& info) {
    if (info.empty()) return true;
    auto lines = CResourceList::SplitLines(info);
    int versionLine, baseLine, packageLine;
    switch (HotUpdateEnv::CurrentPlatform()) {
        case HotUpdateEnv::Platform::Android:
        case HotUpdateEnv::Platform::WindowsEditor:
            versionLine = 0, baseLine = 2, packageLine = 4;
            break;
        case HotUpdateEnv::Platform::IOS:
            versionLine = 1, baseLine = 3, packageLine = 5;
            break;
        default:
            // Nothing is taken from the file here; the address line is still logged, empty.
            Platform::Log::Error("热更新地址:" + hotResVersionUrl);
            return true;
    }
    if (static_cast<int>(lines.size()) <= baseLine || !CVersion::Parse(lines[versionLine])) {
        Platform::Log::Error("update_control.txt : outside the format (no version or resource address for this platform)");
        return false;
    }
    std::string base = lines[baseLine];
    std::erase(base, '\r');
    if (base.empty()) {
        Platform::Log::Error("update_control.txt : outside the format (empty resource address)");
        return false;
    }
    serverVersionCode = lines[versionLine];
    hotResUrl = base;
    hotResVersionUrl = hotResUrl + "/files.txt";
    if (static_cast<int>(lines.size()) > packageLine) qzUpdateUrl = lines[packageLine];
    Platform::Log::Error("热更新地址:" + hotResVersionUrl);
    return true;
}

void CHotUpdate::InitHotUpdate() {
    if (needUpdateList.empty()) {
        HotUpdateFinish();
        return;
    }
    SendEvent(kEventUpdateStart);
    OnHotUpdateOkBtnClick();
}

void CHotUpdate::OnHotUpdateOkBtnClick() {
    curState = HUS_正在热更新;
    curHotUpdateNum = 0;
    maxHotUpdateNum = static_cast<int>(needUpdateList.size());
    StartTask(StartDownLoad(0));
}

Platform::Task CHotUpdate::StartDownLoad(int startIndex) {
    CUpdateStaging staging = Staging();
    for (int i = startIndex; i < static_cast<int>(needUpdateList.size()); ++i) {
        const std::string name = needUpdateList[i];
        const std::string& md5 = serverFilesMd5[name];
        Platform::Log::Info(name);
        if (staging.HasStaged(name, md5)) {
            Platform::Log::Info("reused staged file " + name);
            ++curHotUpdateNum;
            continue;
        }
        std::string error;
        if (!staging.PrepareDownload(name, error)) {
            Platform::Log::Error(error);
            OpenPopPanel(1);
            co_return;
        }
        auto request = NewRequest(hotResUrl + "/" + name);
        request->SetDownloadFile(staging.StagedPath(name));
        request->SetComputeMd5(true);
        request->Send();
        co_await request;
        if (!request->Error().empty()) {
            Platform::Log::Error(request->Error());
            OpenPopPanel(1);
            co_return;
        }
        if (!EqualsIgnoreCase(request->Md5Hex(), md5)) {
            std::error_code ec;
            fs::remove(staging.StagedPath(name), ec);
            Platform::Log::Error(name + " : md5 " + request->Md5Hex() + " does not match the list's " + md5);
            OpenPopPanel(1);
            co_return;
        }
        CCrashPoint::Hit("after-staged-file");
        ++curHotUpdateNum;
    }
    co_await Platform::NextFrame{};
}

}  // namespace Framework
