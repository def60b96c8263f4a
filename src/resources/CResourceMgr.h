// The bundle cache: loads bundles with their complete dependency lists, shares one loaded copy
// through a reference count, and unloads released bundles later, one per frame, so a bundle
// released and requested again within a frame or two is revived without touching the disk.
//
// Every completed request adds one reference to its bundle, and its dependency walk adds one to
// each entry of the manifest's list (each entry handled as a full request of its own); one
// UnloadAssetBundle walks the same lists back. Dependency walks skip names already on the walk,
// so a cycle in the manifest cannot recurse without end.
//
// Asynchronous requests queue (dependencies ahead of their bundle) and at most one bundle file
// is read in the background at a time. A request for a bundle that is already queued or loading
// waits with it and is completed with a reference and its callback when it loads. A synchronous
// request for a bundle being read in the background waits for that read and adopts its result.
// A failed background load gives back the references its dependencies received for it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CMgrBase.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/loop/Task.h"
#include "resources/CGameAsset.h"
#include "resources/CLoadInfo.h"

namespace Framework {

class CResourceMgr : public CMgrBase {
public:
    static CResourceMgr& Instance();

    // Loads the bundle manifest; without a readable one every dependency list is empty.
    void Init();
    void LoadResObject(const CLoadInfoPtr& loadInfo, bool isAsync);

    // Synchronous loads, each a request that adds a reference; an asset the bundle does not hold
    // gives an empty result. A bundle whose file could not be loaded raises an error.
    Platform::AssetObject LoadObject(const std::string& abName, const std::string& resName);
    Platform::SpritePtr LoadSprite(const std::string& abName, const std::string& spriteName);
    Platform::Handle<Platform::SceneObject> LoadSceneObject(const std::string& abName, const std::string& objName);
    Platform::AudioClipPtr LoadAudio(const std::string& abName, const std::string& audioName);
    Platform::DataAssetPtr LoadSkeletonData(const std::string& abName, const std::string& skeletonName);
    Platform::BundlePtr LoadAssetBundle(const std::string& abName);
    Platform::TextAssetPtr ResLoadTextAsset(const std::string& resPath);
    void UnloadAssetBundle(const std::string& abName);
    // For a bundle whose file was replaced while the game runs: an unreferenced copy is unloaded
    // now, so the next request reads the new file. While requests hold the bundle (or a
    // background read of it is under way) nothing changes and the answer says who holds it;
    // nullopt once nothing loaded remains.
    std::optional<std::string> UnloadReplacedBundle(const std::string& abName);

    // Read-only views of the state.
    CGameAssetPtr GetAssetBundleDontAddRef(const std::string& name) const;
    CGameAssetPtr GetPendingAsset(const std::string& name) const;
    const std::map<std::string, CGameAssetPtr>& GameAssets() const { return m_GameAssets; }
    const std::map<std::string, CGameAssetPtr>& DelGameAssets() const { return m_DelGameAssets; }
    size_t AsyncQueueLength() const { return m_AsyncLoadInfos.size(); }
    bool IsAsyncLoading() const { return m_CurLoadInfoTask != nullptr; }
    bool IsDeleting() const { return m_IsDeleting; }
    const Platform::BundleManifest& Manifest() const { return m_ABManifest; }

protected:
    void OnUpdate() override;

private:
    // An asynchronous request: its CLoadInfo, the requests its dependency walk issued, and the
    // requests for the same bundle that wait with it.
    struct AsyncRequest {
        CLoadInfoPtr loadInfo;
        std::vector<std::shared_ptr<AsyncRequest>> dependencies;
        std::vector<std::shared_ptr<AsyncRequest>> attached;
        bool completed = false;  // its reference was added
    };
    using AsyncRequestPtr = std::shared_ptr<AsyncRequest>;

    void SynchroLoad(const CLoadInfoPtr& loadInfo);
    void AsynchroLoad(const CLoadInfoPtr& loadInfo, AsyncRequest* parent);
    void LoadDependencies(const std::string& abName, bool isSync, AsyncRequest* parent);
    void UnloadDependencies(const std::string& abName);
    CGameAssetPtr LoadAssetBundleFromFile(const CLoadInfoPtr& loadInfo);
    bool DoLoadInfoCompleted(const CLoadInfoPtr& loadInfo);
    CGameAssetPtr GetAssetBundleAddRef(const std::string& name);
    Platform::AssetObject LoadResOfAssetBundle(const std::string& abName, const std::string& resName,
                                               std::optional<Platform::AssetKind> kind);
    // Moves a pending record back into use, taking the request's resName and resType.
    bool RevivePending(const CLoadInfo& loadInfo);

    Platform::Task LoadAssetBundleByAsync(AsyncRequestPtr request, Platform::BundleLoadOperationPtr operation);
    Platform::Task UnloadDelAssetBundle();
    void StartAsyncLoad(const AsyncRequestPtr& request);
    void FinishAsyncLoad(AsyncRequestPtr request);
    void AdoptAsyncLoad();
    void CompleteRequest(AsyncRequest& request);
    void GiveBackDependencies(AsyncRequest& request);
    AsyncRequest* FindQueuedOrLoading(const std::string& name);

    static Platform::Handle<CResourceMgr> s_Instance;
    Platform::BundleManifest m_ABManifest;
    Platform::BundlePtr m_ManifestBundle;  // never unloaded while the manager lives
    std::map<std::string, CGameAssetPtr> m_GameAssets;
    std::map<std::string, CGameAssetPtr> m_DelGameAssets;
    bool m_IsDeleting = false;
    std::deque<AsyncRequestPtr> m_AsyncLoadInfos;
    std::map<std::string, int> m_AsyncLoadingList;
    AsyncRequestPtr m_CurLoadInfoTask;
    Platform::BundleLoadOperationPtr m_CurLoadOperation;
    Platform::TaskId m_LoadTask;
    Platform::TaskId m_DeleteTask;
    std::vector<std::string> m_Walk;  // bundle names on the dependency walk in progress
};

}  // namespace Framework
