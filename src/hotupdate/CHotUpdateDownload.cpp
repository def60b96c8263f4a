// Review check, version check and download. Every request has a connect and a no-progress
// time-out; a time-out is a failed request. Control files and lists that break the format are
// handled as if their request had failed. Downloads stream into the staging area with their
// MD5 (and for a signed list their SHA-256) computed on the way; only verified files are
// staged, in list order.
#include <cassert>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "core/CAppConst.h"
#include "core/CDamagedFiles.h"
#include "core/CUtility.h"
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollback.h"
#include "hotupdate/CUpdateRollout.h"
#include "hotupdate/CUpdateSignature.h"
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

// The digests a download computed while its bytes arrived.
CStagedDigests Computed(const Platform::HttpRequest& request) { return {request.Md5Hex(), request.Sha256Hex()}; }

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return CResourceList::Lower(a) == CResourceList::Lower(b);
}

}  // namespace

Platform::Task CHotUpdate::RequestReviewState() {
    auto request = NewTextRequest(ReviewUrl(HotUpdateEnv::AppVersion()), maxControlBytes);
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

    auto control = NewTextRequest(CAppConst::HotUrl(), maxControlBytes);
    control->Send();
    auto rolloutFile = NewTextRequest(CUpdateRollout::Url(), maxControlBytes);  // optional, asked at once
    rolloutFile->Send();
    co_await control;
    co_await rolloutFile;
    bool controlRead = false;
    if (!control->Error().empty()) {
        Platform::Log::Error("request update_control.txt : " + control->Error());
    } else if (!ResoveServerInfo(control->Text())) {
        serverVersionCode = localVersion;  // a broken file counts like a failed request
    } else {
        controlRead = !hotResUrl.empty();
    }
    if (controlRead) {
        auto rollout = CUpdateRollout::Choose(rolloutFile->Error(), rolloutFile->Text(), serverVersionCode);
        if (rollout) {
            serverVersionCode = rollout->version;
            hotResUrl = rollout->baseUrl;
            hotResVersionUrl = hotResUrl + "/files.txt";
        }
    }
    Platform::Log::Info("本地版本号: " + localVersion);
    Platform::Log::Info("服务器版本： " + serverVersionCode);
    // A version that failed to start here counts as current until the server moves on.
    if (controlRead && CUpdateRollback::RefusesServerVersion(serverVersionCode, localVersion)) {
        Staging().Discard();
        HotUpdateFinish();
        co_return;
    }

    // Stored files found damaged are fetched again, even from a server of the same version.
    const std::set<std::string> damaged = controlRead ? CDamagedFiles::Load() : std::set<std::string>{};
    CUpdateStaging staging = Staging();
    if (serverVersionCode == localVersion && damaged.empty()) {
        if (controlRead) staging.Discard();  // unreachable: what is staged may still be resumed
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
    const bool repair = server->build == local->build && !damaged.empty();
    if (server->major != local->major || (server->build <= local->build && !repair)) {
        staging.Discard();
        HotUpdateFinish();
        co_return;
    }

    auto localDigests = CResourceList::LocalDigests(HotUpdateEnv::ReadAllLines(CAppConst::AssetBundleRootPath() + "files.txt"));
    serverFileInfos.clear();
    serverFilesMd5 = {};
    m_ServerSizes.clear();
    m_ServerSha256.clear();
    m_PatchFor.clear();
    fetchBytes.clear();
    std::map<std::string, std::string> patchCandidates;  // changed name -> digest of the stored file
    auto list = NewTextRequest(hotResVersionUrl, maxListBytes);
    list->Send();
    Platform::HttpRequestPtr digests, digestsSignature;
    if (CUpdateSignature::Required()) {
        // A digest line is at most 31 bytes longer than its list line (64 digits for 32, a size
        // and a bar): twice the list's cap holds it.
        const int maxDigestsBytes = static_cast<int>(std::min<int64_t>(int64_t{maxListBytes} * 2, INT32_MAX));
        digests = NewTextRequest(hotResUrl + "/" + CUpdateSignature::kDigestsName, maxDigestsBytes);
        digestsSignature = NewTextRequest(hotResUrl + "/" + CUpdateSignature::kDigestsSignatureName, 1024);
        digests->Send();
        digestsSignature->Send();
    }
    co_await list;
    if (digests) co_await digests;
    if (digestsSignature) co_await digestsSignature;
    if (!list->Error().empty()) {
        Platform::Log::Error(hotResVersionUrl + " : " + list->Error());
    } else {
        std::string body = list->Text();
        auto lines = CResourceList::SplitLines(body);
        Platform::Log::Error(body);
        std::string error, refused;
        auto entries = CResourceList::ParseServerList(lines, error);
        if (entries && digests) refused = TrustSignedList(body, *entries, *digests, *digestsSignature);
        if (!entries) {
            // Nothing of a broken list is used.
            Platform::Log::Error(hotResVersionUrl + " : list outside the format: " + error);
        } else if (!refused.empty()) {
            Platform::Log::Error(hotResVersionUrl + " : signed list refused: " + refused);
        } else {
            serverFileInfos = std::move(lines);
            for (const CResourceEntry& entry : *entries) {
                serverFilesMd5[entry.name] = entry.md5;
                m_ServerSizes[entry.name] = entry.size;
                if (CResourceList::IsListOrVersionName(entry.name)) continue;  // the commit writes these
                auto it = localDigests.find(entry.name);
                if (it == localDigests.end() || it->second != entry.md5 || damaged.count(entry.name)) {
                    needUpdateList.push_back(entry.name);
                    fetchBytes.push_back(entry.size);
                    hotResSize += entry.size;
                    // A stored copy the list knows, not found damaged, may be patched.
                    if (it != localDigests.end() && !damaged.count(entry.name) && entry.size > 0)
                        patchCandidates[entry.name] = it->second;
                }
            }
            if (needUpdateList.empty()) {
                staging.Discard();
                CDamagedFiles::ClearAll();  // what is remembered is no longer listed
            }
        }
    }
    if (!patchCandidates.empty()) co_await LoadPatches(std::move(patchCandidates));
    InitHotUpdate();
}

// With a key: the list is used only when the signed digests cover it, and it installs the signed
// version (serverVersionCode becomes the signed text). Empty, or why the list is refused.
std::string CHotUpdate::TrustSignedList(const std::string& list, const std::vector<CResourceEntry>& entries,
                                        const Platform::HttpRequest& digests, const Platform::HttpRequest& signature) {
    if (!digests.Error().empty()) return std::string("no ") + CUpdateSignature::kDigestsName + " (" + digests.Error() + ")";
    if (!signature.Error().empty())
        return std::string("no ") + CUpdateSignature::kDigestsSignatureName + " (" + signature.Error() + ")";
    std::map<std::string, std::string> sha256;
    std::string why = CUpdateSignature::ReadDigests(list, entries, digests.Text(), signature.Text(), sha256);
    if (why.empty()) why = CUpdateSignature::CheckVersion(sha256, serverVersionCode);
    if (why.empty()) m_ServerSha256 = std::move(sha256);
    return why;
}

// A patch is taken for a changed file when patches.txt lists one from the stored file's digest
// to the new digest that is smaller than the whole file. Anything wrong with the list means no
// patches at all, said once in the log; the update goes on with whole files.
Platform::Task CHotUpdate::LoadPatches(std::map<std::string, std::string> candidates) {
    auto request = NewTextRequest(hotResUrl + "/" + CUpdatePatches::kListName, maxListBytes);
    request->Send();
    co_await request;
    std::string error;
    std::optional<std::vector<CPatchEntry>> entries;
    if (!request->Error().empty()) error = request->Error();
    else entries = CUpdatePatches::Parse(request->Text(), error);
    if (!entries) {
        Platform::Log::Info(std::string(CUpdatePatches::kListName) + " : no patches (" + error + ")");
        co_return;
    }
    for (CPatchEntry& entry : *entries) {
        auto candidate = candidates.find(entry.name);
        if (candidate == candidates.end() || !EqualsIgnoreCase(candidate->second, entry.oldMd5) ||
            !EqualsIgnoreCase(serverFilesMd5[entry.name], entry.newMd5) || entry.size >= m_ServerSizes[entry.name])
            continue;
        m_PatchFor[entry.name] = std::move(entry);
    }
    hotResSize = 0;
    for (size_t i = 0; i < needUpdateList.size(); ++i) {
        auto patch = m_PatchFor.find(needUpdateList[i]);
        if (patch != m_PatchFor.end()) fetchBytes[i] = patch->second.size;
        hotResSize += fetchBytes[i];
    }
}

void CHotUpdate::SetFetchBytes(size_t index, int64_t bytes) {
    if (index >= fetchBytes.size()) return;
    hotResSize += bytes - fetchBytes[index];
    fetchBytes[index] = bytes;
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
    SetState(HUS_正在热更新);
    curHotUpdateNum = 0;
    maxHotUpdateNum = static_cast<int>(needUpdateList.size());
    StartTask(StartDownLoad(0));
}

// Every remaining file is handed to the network thread at once, through a queue that keeps
// kDownloadsInFlight transfers running between frames (each streams into the staging area with
// its digest computed on the way). The main thread then goes through the files strictly in list
// order, as the flow defines: it logs each name, waits for that file (not at all when it already
// arrived), verifies, counts, and fails at the first file that fails.
// A file with a patch is fetched as the patch and rebuilt from the stored file when its turn
// comes; a file whose transfer was cut short before asks only for the rest. Either way the staged
// file must match the list's size and digest, and a patch or a resumed file that does not is
// fetched whole at once instead (one log line), so neither can make an update fail.
Platform::Task CHotUpdate::StartDownLoad(int startIndex) {
    struct Pending {
        std::string name;
        CStagedDigests digests;
        int64_t size = 0;
        size_t index = 0;
        bool reused = false;                // a verified staged file of an earlier run
        std::optional<CPatchEntry> patch;   // fetched as this patch
        uint64_t resumeFrom = 0;            // bytes kept from an earlier attempt
        Platform::HttpRequestPtr request;   // null when reused or when it could not start
        std::string error;                  // could not even start
    };
    // Whatever is still pending when the task ends (failure, or the task stopped with its object)
    // is aborted; a later file that finished is kept only if it verifies, a cut one only if it
    // can be resumed, else it is removed.
    struct Window {
        std::deque<Pending> pending;
        CUpdateStaging staging;
        ~Window() {
            // Last first: a waiting transfer dropped now is never started by a place freed later.
            for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                Pending& p = *it;
                if (!p.request) continue;
                p.request->Abort();
                if (!p.patch) KeepOrRemove(staging, p);  // a patch lives in memory only
            }
        }
        // A failed transfer's bytes stay to be resumed when they are a part of the file.
        static void KeepOrRemove(const CUpdateStaging& staging, const Pending& p) {
            const Platform::HttpRequest& r = *p.request;
            if (r.Error().empty() && CUpdateStaging::CheckDigests(p.name, p.digests, Computed(r)).empty()) return;
            std::error_code ec;
            const std::string path = staging.StagedPath(p.name);
            const auto kept = fs::file_size(path, ec);
            // A server that refused the range, or answered it from elsewhere, gets no second ask.
            const bool refused = r.ResponseCode() == 416 || (r.ResponseCode() == 206 && r.BytesReceived() <= p.resumeFrom);
            const bool resumable = !r.Error().empty() && !refused && !ec && kept > 0 && kept < static_cast<uint64_t>(p.size);
            if (!resumable) fs::remove(path, ec);
        }
    } window{{}, Staging()};
    CUpdateStaging& staging = window.staging;
    auto queue = Platform::HttpRequestQueue::Create(kDownloadsInFlight);
    auto fetchWhole = [&](Pending& p, uint64_t from, bool queued) {
        p.patch.reset();
        p.resumeFrom = from;
        p.request = NewRequest(hotResUrl + "/" + p.name);
        // A deadline from the bytes asked for at the slowest rate still worth waiting for, and
        // not a byte more than listed.
        p.request->SetTimeouts({.connectSeconds = connectTimeout, .stallSeconds = stallTimeout,
                                .totalSeconds = std::max(minFileTimeout, static_cast<float>(p.size - int64_t(from)) / minFileRate)});
        p.request->SetExactBodyBytes(static_cast<uint64_t>(p.size));
        p.request->SetDownloadFile(staging.StagedPath(p.name));
        p.request->SetComputeMd5(true);
        p.request->SetComputeSha256(!p.digests.sha256.empty());
        p.request->SetKeepPartialFile(true);
        if (from > 0) p.request->SetResumeFrom(from);
        if (queued) queue->Send(p.request);
        else p.request->Send();  // a file in place of a failed patch is awaited now: no queueing
    };
    std::set<std::string> preparedFolders;
    const auto recorded = staging.ReadTransfers();
    std::string transfers;
    const int count = static_cast<int>(needUpdateList.size());
    for (int i = startIndex; i < count; ++i) {
        Pending p;
        p.name = needUpdateList[i];
        p.digests.md5 = serverFilesMd5[p.name];
        if (auto signedDigest = m_ServerSha256.find(p.name); signedDigest != m_ServerSha256.end())
            p.digests.sha256 = signedDigest->second;
        assert(!CUpdateSignature::Required() || !p.digests.sha256.empty());  // a signed list covers every file
        p.size = m_ServerSizes[p.name];
        p.index = static_cast<size_t>(i);
        if (staging.HasStaged(p.name, p.digests)) {
            p.reused = true;
        } else {
            const uint64_t kept = staging.ResumableBytes(p.name, p.digests.md5, p.size, recorded);
            auto patch = m_PatchFor.find(p.name);
            // The fewer bytes: the patch, or the rest of a file cut short.
            if (patch != m_PatchFor.end() && patch->second.size < p.size - static_cast<int64_t>(kept)) p.patch = patch->second;
            else p.resumeFrom = kept;
            staging.PrepareDownload(p.name, p.error, preparedFolders, p.resumeFrom > 0);
            transfers += p.name + "|" + p.digests.md5 + "|" + std::to_string(p.size) + "\n";
        }
        window.pending.push_back(std::move(p));
    }
    // What the staged names are for is on disk before a byte of them arrives.
    if (std::string error; !transfers.empty() && !staging.WriteTransfers(transfers, error))
        Platform::Log::Error("cannot record the transfers (a cut one will start again): " + error);
    for (Pending& p : window.pending) {
        if (p.reused) SetFetchBytes(p.index, 0);  // fetched by an earlier run
        if (p.reused || !p.error.empty()) continue;
        if (p.patch) {
            p.request = NewRequest(hotResUrl + "/" + CUpdatePatches::PathOf(*p.patch));
            p.request->SetTimeouts({.connectSeconds = connectTimeout, .stallSeconds = stallTimeout,
                                    .totalSeconds = std::max(minFileTimeout, static_cast<float>(p.patch->size) / minFileRate)});
            p.request->SetExactBodyBytes(static_cast<uint64_t>(p.patch->size));
            p.request->SetComputeMd5(true);
            queue->Send(p.request);
            SetFetchBytes(p.index, p.patch->size);
        } else {
            fetchWhole(p, p.resumeFrom, true);
            SetFetchBytes(p.index, p.size - static_cast<int64_t>(p.resumeFrom));
        }
    }
    while (!window.pending.empty()) {
        // Stays in the window while awaited, so a failure or a stop cleans it up with the rest.
        Pending& current = window.pending.front();
        Platform::Log::Info(current.name);
        if (current.reused) Platform::Log::Info("reused staged file " + current.name);
        if (!current.error.empty()) {
            Platform::Log::Error(current.error);
            OpenPopPanel(1);
            co_return;
        }
        if (current.request && current.patch) {
            co_await current.request;
            const CPatchEntry patch = *current.patch;
            std::string why = current.request->Error();
            if (why.empty() && !EqualsIgnoreCase(current.request->Md5Hex(), patch.md5))
                why = "patch md5 " + current.request->Md5Hex() + " does not match patches.txt";
            if (why.empty()) {
                const auto& bytes = current.request->Bytes();
                why = CUpdatePatches::ApplyFile(staging.Root() + current.name, patch.oldMd5, bytes, current.size,
                                                current.digests.md5, staging.PatchingPath());
            }
            // The result counts only as a download would: every digest the list gives, read back.
            if (why.empty() && !current.digests.sha256.empty())
                why = CUpdateStaging::CheckFile(current.name, current.digests, staging.PatchingPath());
            if (why.empty()) staging.StagePatched(current.name, why);
            if (why.empty()) {
                ++patchedFiles;
                patchBytesSaved += current.size - patch.size;
                Platform::Log::Info("patched " + current.name + ": " + std::to_string(patch.size) + " bytes instead of " +
                                    std::to_string(current.size));
                CCrashPoint::Hit("after-patched-file");
                window.pending.pop_front();
                ++curHotUpdateNum;
                continue;
            }
            Platform::Log::Warning(current.name + " : patch not used (" + why + "); fetching the whole file");
            SetFetchBytes(current.index, static_cast<int64_t>(current.request->BytesReceived()) + current.size);
            fetchWhole(current, 0, false);
        }
        if (current.request) {
            co_await current.request;
            if (current.request->Error().empty() && current.request->ResumedFrom() > 0 &&
                !CUpdateStaging::CheckDigests(current.name, current.digests, Computed(*current.request)).empty()) {
                // The bytes kept from before were not what the list says (a cut write, a disk
                // that lost them): the whole file, once.
                Platform::Log::Warning(current.name + " : resumed file md5 " + current.request->Md5Hex() +
                                       " does not match the list's; fetching the whole file");
                std::error_code ec;
                fs::remove(staging.StagedPath(current.name), ec);
                SetFetchBytes(current.index, fetchBytes[current.index] + current.size);
                fetchWhole(current, 0, false);
                co_await current.request;
            }
            if (!current.request->Error().empty()) {
                Platform::Log::Error(current.request->Error());
                OpenPopPanel(1);
                co_return;
            }
            if (std::string why = CUpdateStaging::CheckDigests(current.name, current.digests, Computed(*current.request));
                !why.empty()) {
                Platform::Log::Error(why);
                OpenPopPanel(1);
                co_return;  // the window removes the file
            }
            CCrashPoint::Hit("after-staged-file");
        }
        window.pending.pop_front();
        ++curHotUpdateNum;
    }
    co_await Platform::NextFrame{};
}

}  // namespace Framework
