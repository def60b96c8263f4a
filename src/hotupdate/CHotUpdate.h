// The update screen of the first scene: it runs the whole hot-update flow (review check,
// first-run extraction, version check, download, commit) as resumable tasks behind a progress
// bar, a status text, a hint and a one-button popup, and when the flow has finished activates
// the main object (whose creation starts the framework) and deactivates itself.
//
// Soundness rules kept throughout (the storage folder is shared with the game):
//  - an extraction counts as done ("shouldCopyPersistent") only after every file was copied;
//  - downloads are verified and staged inside the storage folder (CUpdateStaging); the game
//    sees the old set or the new one, never a mix, and a cut-short commit is completed at the
//    next start before anything reads the folder;
//  - a file rebuilt from a patch (CUpdatePatches) or resumed from the bytes a cut transfer kept
//    is checked against the list's size and digest exactly like a download; a cut transfer's
//    bytes are resumed only for the digest they were fetched for, and anything that fails its
//    check is fetched whole;
//  - lists and control files that break the format are treated like failed requests, and list
//    names are checked before they decide where anything is written;
//  - every request has a deadline and every body a bound: the control file and the list a size
//    cap, each file exactly its listed size;
//  - a commit cut short that cannot be completed never blocks the start (the packaged set is
//    extracted again), unless the storage cannot be written at all: then the game does not start
//    on the torn set (popup); stored files found damaged are fetched again by the next update.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdatePatches.h"
#include "hotupdate/CUpdateStaging.h"
#include "platform/loop/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace Framework {

class CHotUpdate : public Platform::Component {
public:
    enum HotUpdateState {
        HUS_None = 0,
        HUS_解压资源 = 1,
        HUS_检测热更新 = 2,
        HUS_正在热更新 = 3,
        HUS_热更完毕 = 4,
    };

    // Scene fields.
    Platform::Handle<Platform::SceneObject> CMainObj;
    Platform::Handle<Platform::Slider> progressBar;
    Platform::Handle<Platform::Text> progressTxt;
    Platform::Handle<Platform::Text> tips;
    Platform::Handle<Platform::SceneObject> popPanel_root;
    Platform::Handle<Platform::Text> popPanel_content;
    Platform::Handle<Platform::Button> popPanel_btn1;
    Platform::Handle<Platform::CanvasScaler> canvasScaler;

    HotUpdateState curState = HUS_None;  // written through SetState, so watchers see every change
    // Moves to a state. The watcher (the program's output) hears of each state once, with the
    // text the screen shows for it: when the screen first shows it, or, for a state left before
    // the screen's next frame, when it is left (with the text it would have shown).
    void SetState(HotUpdateState state);
    std::function<void(HotUpdateState, const std::string& text)> onStateChanged;

    // Downloads under way at once (the network thread keeps this many running).
    static constexpr int kDownloadsInFlight = 6;
    // The preference naming the app version the storage folder was extracted for.
    static constexpr const char* kExtractMarkerKey = "shouldCopyPersistent";

    // Extraction.
    std::vector<std::string> filesNeedToCopy;
    int curCopyNum = 0;
    int maxCopyNum = 0;
    int copyStep = 15;

    // Version check and download.
    std::vector<std::string> needUpdateList;
    int curHotUpdateNum = 0;
    int maxHotUpdateNum = 0;
    std::string hotResVersionUrl;
    std::string serverVersionCode;
    std::string hotResUrl;
    std::string qzUpdateUrl;
    int64_t hotResSize = 0;
    std::vector<std::string> serverFileInfos;
    std::map<std::string, std::string> serverFilesMd5;
    // What this update fetches: for each name of needUpdateList in order, the bytes it asks for
    // (a patch's size, the rest of a resumed file, or the whole file; a patch that fails adds the
    // whole file). hotResSize is their sum, and the progress text counts them.
    std::vector<int64_t> fetchBytes;
    // Files rebuilt from a patch in this update, and the bytes that saved against whole files.
    int patchedFiles = 0;
    int64_t patchBytesSaved = 0;

    // Request limits of the flow (scene settings): connecting, a transfer that stalls, the whole
    // control file or list, each file (its listed size at a minimum rate, with a floor), and the
    // largest control file and list (counted as delivered, after decompression).
    float connectTimeout = 10.0f;
    float stallTimeout = 20.0f;
    float listTimeout = 15.0f;
    float minFileRate = 16384.0f;  // bytes per second
    float minFileTimeout = 15.0f;
    int maxControlBytes = 64 * 1024;
    int maxListBytes = 64 * 1024 * 1024;

    // First-run extraction
    void CheckExtractResource();
    void CopyFinished();
    // Review check, version check and download
    Platform::Task RequestReviewState();
    Platform::Task CheckUpdate();
    bool ResoveServerInfo(const std::string& info);
    void InitHotUpdate();
    void OnHotUpdateOkBtnClick();
    Platform::Task StartDownLoad(int startIndex);
    // The screen
    void HotUpdateFinish();
    void OpenPopPanel(int type);
    void BindPanelData();
    // The progress text of the current state, with the bar at barValue.
    std::string PanelText(float barValue) const;
    void ReportState(const std::string& text);

    // The popup as the user sees it (for the program's output and tests).
    bool PopupShown() const;
    std::string PopupMessage() const;

    std::string TypeName() const override { return "CHotUpdate"; }

protected:
    void OnStart() override;
    void OnUpdate() override;

    bool m_StateReported = false;  // onStateChanged has heard of curState

private:
    Platform::Task OnExtractResource();
    void CopyInfoFileFinished();
    void InitCopyData(int copyNum);
    void CopyMultipleFiles();
    Platform::Task Copy1File(std::string infile, std::string outfile, int run);
    void CopyFileFinished();
    void ExtractFailed(const std::string& reason);
    void RunCommit();
    std::string TrustSignedList(const std::string& list, const std::vector<CResourceEntry>& entries,
                                const Platform::HttpRequest& digests, const Platform::HttpRequest& signature);
    void StartFlow();
    bool RecoverInterruptedCommit();
    void SendEvent(const std::string& event);
    Platform::HttpRequestPtr NewRequest(const std::string& url) const;
    Platform::HttpRequestPtr NewTextRequest(const std::string& url, int maxBytes) const;
    CUpdateStaging Staging() const;

    bool m_ExtractFailed = false;
    int m_ExtractRun = 0;  // copies of an abandoned extraction report to nobody
    bool m_CommitBlocked = false;  // a failed commit waits for the popup's button
    bool m_StartBlocked = false;   // a torn set that nothing could mend waits for the popup's button
    bool m_Committed = false;
    std::map<std::string, int64_t> m_ServerSizes;  // listed size of every server entry
    std::map<std::string, std::string> m_ServerSha256;  // signed SHA-256 of every entry; empty unless signed
    std::map<std::string, CPatchEntry> m_PatchFor;  // changed names a patch is fetched for
    // Reads patches.txt and picks a patch for each name of candidates (name -> stored digest).
    Platform::Task LoadPatches(std::map<std::string, std::string> candidates);
    void SetFetchBytes(size_t index, int64_t bytes);
};

// Registers the hot-update library's component types (CHotUpdate) for scene data.
void RegisterHotUpdateComponents();

}  // namespace Framework
