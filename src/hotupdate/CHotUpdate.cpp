// The screen: start step, per-frame display, popups, the end of the flow and the commit.
// Extraction is in CHotUpdateExtract.cpp, the version check and download in CHotUpdateDownload.cpp.
#include "hotupdate/CHotUpdate.h"

#include <algorithm>
#include <exception>

#include "core/CAppConst.h"
#include "core/CDamagedFiles.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CUpdateRollback.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/NumberFormat.h"
#include "services/CYomiraStatisticsSDK.h"

namespace Framework {
namespace {

const char* const kEventStart = "yomira_game_init;initname,s,启动游戏,initid,n,1";
const char* const kEventCommitted = "yomira_game_init;initname,s,热更成功,initid,n,5";

void SetSwitchedOn(const Platform::Handle<Platform::SceneObject>& object, bool active) {
    if (object) object->SetSwitchedOn(active);
}

template <class T>
void SwitchObjectOn(const Platform::Handle<T>& component, bool active) {
    if (component) component->Object().SetSwitchedOn(active);
}

// Copies the scene settings into the component. Missing timeouts and limits keep the defaults of
// the class, and the copy step, the minimum rate and both size caps are raised to at least 1.
void ReadSettings(CHotUpdate& c, const Platform::ComponentSettings& s) {
    c.CMainObj = s.ObjectRef("CMainObj");
    c.progressBar = s.Ref<Platform::Slider>("progressBar");
    c.progressTxt = s.Ref<Platform::Text>("progressTxt");
    c.tips = s.Ref<Platform::Text>("tips");
    c.popPanel_root = s.ObjectRef("popPanel_root");
    c.popPanel_content = s.Ref<Platform::Text>("popPanel_content");
    c.popPanel_btn1 = s.Ref<Platform::Button>("popPanel_btn1");
    c.canvasScaler = s.Ref<Platform::CanvasScaler>("canvasScaler");
    c.copyStep = std::max(1, s.Int("copyStep", 15));
    c.connectTimeout = s.Float("connectTimeout", c.connectTimeout);
    c.stallTimeout = s.Float("stallTimeout", c.stallTimeout);
    c.listTimeout = s.Float("listTimeout", c.listTimeout);
    c.minFileRate = std::max(1.0f, s.Float("minFileRate", c.minFileRate));
    c.minFileTimeout = s.Float("minFileTimeout", c.minFileTimeout);
    // NewTextRequest casts the caps to an unsigned 64-bit number, where a negative setting such as
    // -1 would turn into an enormous limit.
    c.maxControlBytes = std::max(1, s.Int("maxControlBytes", c.maxControlBytes));
    c.maxListBytes = std::max(1, s.Int("maxListBytes", c.maxListBytes));
}

}  // namespace

void RegisterHotUpdateComponents() {
    Platform::ComponentRegistry::Register(Platform::ComponentType{
        "CHotUpdate", typeid(CHotUpdate), [] { return std::make_unique<CHotUpdate>(); },
        [](Platform::Component& c, const Platform::ComponentSettings& s) { ReadSettings(static_cast<CHotUpdate&>(c), s); },
        {}});
}

// Built anew for each use, so the recovery at start and the later commit share the root folder and
// no object in memory.
CUpdateStaging CHotUpdate::Staging() const { return CUpdateStaging(CAppConst::AssetBundleRootPath()); }

// Sets limits for connecting and stalling only; unlike NewTextRequest it puts no bound on the
// total time or the body size.
Platform::HttpRequestPtr CHotUpdate::NewRequest(const std::string& url) const {
    auto request = Platform::HttpRequest::Get(url);
    request->SetTimeouts({.connectSeconds = connectTimeout, .stallSeconds = stallTimeout});
    return request;
}

// The control file, the review file, the list and its signature: small texts, with a deadline
// for the whole request and a cap on their size.
Platform::HttpRequestPtr CHotUpdate::NewTextRequest(const std::string& url, int maxBytes) const {
    auto request = Platform::HttpRequest::Get(url);
    request->SetTimeouts({.connectSeconds = connectTimeout, .stallSeconds = stallTimeout, .totalSeconds = listTimeout});
    request->SetMaxBodyBytes(static_cast<uint64_t>(maxBytes));
    return request;
}

void CHotUpdate::SendEvent(const std::string& event) {
    // Statistics never stop the flow.
    try {
        CYomiraStatisticsSDK::CustomEvent(event);
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("CYomiraStatisticsSDK.CustomEvent failed: ") + e.what());
    }
}

void CHotUpdate::OnStart() {
    std::string model = HotUpdateEnv::DeviceModel();
    std::transform(model.begin(), model.end(), model.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (model.find("ipad") != std::string::npos && canvasScaler) canvasScaler->SetMatchWidthOrHeight(1.0f);
    SendEvent(kEventStart);
    SetState(HUS_None);
    StartFlow();
}

// The flow from its start, once the storage folder holds a whole set (or will be extracted anew).
void CHotUpdate::StartFlow() {
    m_StartBlocked = !RecoverInterruptedCommit();
    if (m_StartBlocked) {
        OpenPopPanel(3);  // its button tries again
        return;
    }
    CUpdateRollback(CAppConst::AssetBundleRootPath()).AtStart();  // rolls back a set that failed to start
    StartTask(RequestReviewState());
}

// A commit cut short is finished before anything reads the storage folder. One that cannot be
// finished never blocks the start: it is discarded, and since the set may be torn, the packaged
// set is extracted again (the version check then updates it anew). Only when that cannot even
// be arranged (storage that is read-only or full keeps the old extraction marker) is the set
// unusable: false, the journal stays for a later try, and the game must not start.
bool CHotUpdate::RecoverInterruptedCommit() {
    CUpdateStaging staging = Staging();
    staging.RemoveLeftoverTrash();
    if (!staging.HasJournal()) return true;
    std::string error;
    if (staging.Recover(error)) {
        Platform::Log::Info("completed an interrupted update commit");
        return true;
    }
    // The marker goes first: a discarded journal with the marker still set would start the game
    // on the torn set next time.
    if (!HotUpdateEnv::SetPreference(kExtractMarkerKey, "")) {
        Platform::Log::Error("cannot complete the interrupted update commit: " + error +
                             "; the storage cannot be written, so the packaged resources cannot be extracted again "
                             "either: the game does not start");
        return false;
    }
    Platform::Log::Error("cannot complete the interrupted update commit: " + error +
                         "; it is discarded and the packaged resources are extracted again");
    staging.Discard();
    return true;
}

void CHotUpdate::OnUpdate() { BindPanelData(); }

void CHotUpdate::SetState(HotUpdateState state) {
    // Must run before curState changes, because PanelText and ReportState both read it. A check
    // state entered and left within one frame is thus still reported, as "Checking Version".
    // Setting the current state again does nothing.
    if (!m_StateReported && state != curState) ReportState(PanelText(progressBar ? progressBar->Value() : 0.0f));
    if (state != curState) m_StateReported = false;
    curState = state;
}

void CHotUpdate::ReportState(const std::string& text) {
    // Set before the callback, so a watcher that calls SetState itself does not cause a second
    // report of the same state.
    m_StateReported = true;
    if (onStateChanged) onStateChanged(curState, text);
}

std::string CHotUpdate::PanelText(float barValue) const {
    switch (curState) {
        case HUS_None: return "";
        case HUS_解压资源:
            return "Decompression(" + std::to_string(curCopyNum) + "/" + std::to_string(maxCopyNum) + ")";
        case HUS_检测热更新: return "Checking Version";
        case HUS_正在热更新: {
            float total = static_cast<float>(hotResSize) * 0.0009765625f * 0.0009765625f;
            float shown = maxHotUpdateNum > 0 ? barValue / static_cast<float>(maxHotUpdateNum) * total : 0.0f;
            if (maxHotUpdateNum > 0 && fetchBytes.size() == static_cast<size_t>(maxHotUpdateNum)) {
                // The bytes fetched: those of the files the bar has passed, and a share of the next.
                const size_t whole = std::min(static_cast<size_t>(std::max(0.0f, barValue)), fetchBytes.size());
                double bytes = 0;
                for (size_t i = 0; i < whole; ++i) bytes += static_cast<double>(fetchBytes[i]);
                if (whole < fetchBytes.size()) bytes += (barValue - static_cast<float>(whole)) * static_cast<double>(fetchBytes[whole]);
                shown = static_cast<float>(bytes) * 0.0009765625f * 0.0009765625f;
            }
            return "Update(" + Platform::NumberFormat::FormatN(shown) + "M/" + Platform::NumberFormat::FormatN(total) + "M)";
        }
        case HUS_热更完毕: return "Finished Hotupdate";
    }
    return "";
}

void CHotUpdate::BindPanelData() {
    auto setBar = [this](float min, float max, float value) {
        if (!progressBar) return;
        progressBar->SetRange(min, max);
        progressBar->SetValue(value);
    };
    auto setText = [this](const std::string& text) {
        if (progressTxt) progressTxt->SetText(text);
        if (!m_StateReported) ReportState(text);
    };
    switch (curState) {
        case HUS_None:
            setBar(0, 1, 1);
            setText(PanelText(0));
            break;
        case HUS_解压资源:
            setBar(0, static_cast<float>(maxCopyNum), static_cast<float>(curCopyNum));
            setText(PanelText(0));
            break;
        case HUS_检测热更新:
            setBar(0, 1, 0);
            setText(PanelText(0));
            break;
        case HUS_正在热更新: {
            float v = progressBar ? progressBar->Value() : 0.0f;
            float stored = static_cast<float>(curHotUpdateNum);
            if (v < stored) {
                v += Platform::Time::DeltaTime() * std::max(8.0f, (stored - v) * 8.0f);
                v = std::min(v, stored);  // never ahead of the stored files
            }
            setBar(0, static_cast<float>(maxHotUpdateNum), v);
            if (progressBar) v = progressBar->Value();
            setText(PanelText(v));
            if (v >= static_cast<float>(maxHotUpdateNum) && curHotUpdateNum >= maxHotUpdateNum && !m_CommitBlocked &&
                !m_Committed)
                RunCommit();
            break;
        }
        case HUS_热更完毕:
            SwitchObjectOn(progressBar, false);
            setText(PanelText(0));
            CUpdateRollback::WatchGame();  // a set not yet confirmed: its start is watched
            SetSwitchedOn(CMainObj, true);
            Object().SetSwitchedOn(false);
            break;
    }
}

void CHotUpdate::RunCommit() {
    std::vector<std::string> names;
    for (const std::string& name : needUpdateList) names.push_back(name);
    std::string filesTxt;
    for (const std::string& line : serverFileInfos) filesTxt += line + "\n";
    std::string error;
    if (!Staging().Commit(names, filesTxt, serverVersionCode, error, /*keepPrevious=*/true)) {
        Platform::Log::Error("hot update commit failed: " + error);
        m_CommitBlocked = true;
        OpenPopPanel(1);
        return;
    }
    m_Committed = true;
    CDamagedFiles::ClearAll();  // every remembered file was fetched again with the rest
    HotUpdateFinish();
    SendEvent(kEventCommitted);
}

void CHotUpdate::HotUpdateFinish() {
    SetState(HUS_热更完毕);
    SwitchObjectOn(progressBar, false);
}

void CHotUpdate::OpenPopPanel(int type) {
    std::string message;
    Platform::ClickEvent::Listener action;
    if (type == 2) {
        Platform::Log::Error("ZKT:整包更新1....");
        message = "New version is now available, please go to download";
        action = [this] {
            Platform::Log::Error("ZKT:整包更新2....");
            if (qzUpdateUrl.empty()) {
                Platform::Log::Error("qzUpdateUrl is empty: no address to open");
                return;
            }
            HotUpdateEnv::OpenURL(qzUpdateUrl);
        };
    } else if (type == 1) {
        message = "Downloading file error, please check the network and try again";
        action = [this] {
            SetSwitchedOn(popPanel_root, false);
            if (m_CommitBlocked) {
                // Every file is stored: only the commit is left to do (or to finish).
                m_CommitBlocked = false;
                RunCommit();
                return;
            }
            SetState(HUS_正在热更新);
            StartTask(StartDownLoad(curHotUpdateNum));
        };
    } else if (type == 3) {
        message = "Failed to prepare the game resources, please try again";
        action = [this] {
            SetSwitchedOn(popPanel_root, false);
            m_ExtractFailed = false;
            if (m_StartBlocked) StartFlow();
            else CheckExtractResource();
        };
    } else {
        return;
    }
    if (popPanel_btn1) {
        popPanel_btn1->onClick.RemoveAllListeners();
        popPanel_btn1->onClick.AddListener(std::move(action));
    }
    SetSwitchedOn(popPanel_root, true);
    if (popPanel_content) popPanel_content->SetText(message);
    SwitchObjectOn(popPanel_btn1, true);
}

bool CHotUpdate::PopupShown() const { return popPanel_root && popPanel_root->IsActive(); }

// Closing the popup does not clear its text, so the message means something only while PopupShown
// is true.
std::string CHotUpdate::PopupMessage() const { return popPanel_content ? popPanel_content->GetText() : std::string(); }

}  // namespace Framework
