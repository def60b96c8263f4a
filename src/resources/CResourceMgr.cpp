/*
 * Moves bundle records between two maps, m_GameAssets for those in use and m_DelGameAssets for
 * those waiting to be unloaded. The synchronous and asynchronous paths both walk the dependencies
 * first and meet again in DoLoadInfoCompleted, which adds the reference and runs the callback.
 * OnUpdate drives the background work: it starts the next queued read and the task that unloads
 * pending records. Loading and unloading share m_Walk, so walks must stay properly nested, and
 * Init has to come before the first request for dependency lists to exist.
 */
#include "resources/CResourceMgr.h"

#include "platform/loop/Trace.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "core/CAppConst.h"
#include "core/CDamagedFiles.h"
#include "platform/bundle/BuiltinResources.h"
#include "platform/loop/Log.h"

namespace Framework {
namespace {

std::string Lower(std::string s) {
    // tolower is undefined for a negative char, so each byte goes through unsigned char first.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Keeps the walk stack balanced even when a callback throws.
class WalkScope {
public:
    WalkScope(std::vector<std::string>& walk, const std::string& name) : m_Walk(walk) { m_Walk.push_back(name); }
    ~WalkScope() { m_Walk.pop_back(); }

private:
    std::vector<std::string>& m_Walk;
};

}  // namespace

Platform::Handle<CResourceMgr> CResourceMgr::s_Instance;

CResourceMgr& CResourceMgr::Instance() { return NodeInstance<CResourceMgr>(s_Instance, "CResourceMgr"); }

void CResourceMgr::Init() {
    // A damaged stored bundle is fetched again by the next update.
    Platform::BundleSystem::Current().SetDamageHandler(
        [](const std::string& path, const std::string&) { CDamagedFiles::MarkPath(path); });
    // A second Init reads the manifest again (a hot update may have replaced it).
    if (m_ManifestBundle) m_ManifestBundle->Unload();
    m_ManifestBundle.reset();
    // Emptied before the read, so a failed second Init leaves no lists from the old manifest
    // behind.
    m_ABManifest = {};
    const std::string path = CAppConst::AssetBundleRootPath() + Platform::BundleFormat::kManifestFile;
    m_ManifestBundle = Platform::BundleSystem::Current().LoadFromFile(path);
    std::string error = "the file cannot be loaded";
    std::optional<Platform::BundleManifest> manifest;
    if (m_ManifestBundle) manifest = Platform::BundleManifest::FromBundle(*m_ManifestBundle, error);
    if (!manifest) {
        Platform::Log::Error("CResourceMgr Error : bundle manifest " + path + " : " + error);
        return;
    }
    m_ABManifest = std::move(*manifest);
}

void CResourceMgr::LoadResObject(const CLoadInfoPtr& loadInfo, bool isAsync) {
    if (!loadInfo) return;
    if (isAsync) AsynchroLoad(loadInfo, nullptr);
    else SynchroLoad(loadInfo);
}

// ---- synchronous path ----

void CResourceMgr::LoadDependencies(const std::string& abName, bool isSync, AsyncRequest* parent) {
    // Each listed name is a full request that walks its own list too. If a lists b and c, and b
    // lists c, loading a gives c two references, one through b and one directly;
    // UnloadDependencies takes the same two back.
    WalkScope scope(m_Walk, abName);
    // Copy: a request may change nothing in the manifest, but Init from a callback could.
    const std::vector<std::string> dependencies = m_ABManifest.GetAllDependencies(abName);
    for (const auto& name : dependencies) {
        // abName itself is on the walk, so with a listing b and b listing a, the walk from a stops
        // at b.
        if (std::find(m_Walk.begin(), m_Walk.end(), name) != m_Walk.end()) continue;
        auto info = std::make_shared<CLoadInfo>();
        info->assetBundleName = name;
        info->assetBundlePath = CAppConst::AssetBundleRootPath() + name;
        if (isSync) SynchroLoad(info);
        else AsynchroLoad(info, parent);
    }
}

// Dependencies come first, so they are handled before this bundle is opened. The record is then
// looked for among those in use, next among the pending ones, and only then read from disk.
void CResourceMgr::SynchroLoad(const CLoadInfoPtr& loadInfo) {
    LoadDependencies(loadInfo->assetBundleName, true, nullptr);
    const std::string& name = loadInfo->assetBundleName;
    // The file is being read in the background: wait for it rather than open it twice.
    if (m_AsyncLoadingList.count(name)) AdoptAsyncLoad();
    if (!m_GameAssets.count(name) && !RevivePending(*loadInfo)) LoadAssetBundleFromFile(loadInfo);
    DoLoadInfoCompleted(loadInfo);
}

// A pending record still holds its bundle, because records leave the map before they are unloaded.
// The count is not touched here; the callers go on to DoLoadInfoCompleted, which adds the
// reference.
bool CResourceMgr::RevivePending(const CLoadInfo& loadInfo) {
    auto it = m_DelGameAssets.find(loadInfo.assetBundleName);
    if (it == m_DelGameAssets.end()) return false;
    CGameAssetPtr record = std::move(it->second);
    m_DelGameAssets.erase(it);
    record->resName = loadInfo.resName;
    record->resType = loadInfo.resType;
    m_GameAssets[loadInfo.assetBundleName] = std::move(record);
    return true;
}

// The record is stored even when its file did not load, with assetBundle empty. The request is
// counted all the same, so a later UnloadAssetBundle finds a record to release, and requests made
// meanwhile meet that record instead of opening the file again.
CGameAssetPtr CResourceMgr::LoadAssetBundleFromFile(const CLoadInfoPtr& loadInfo) {
    auto record = std::make_shared<CGameAsset>();
    record->assetBundle = Platform::BundleSystem::Current().LoadFromFile(loadInfo->assetBundlePath);
    record->assetBundleName = loadInfo->assetBundleName;
    record->resName = loadInfo->resName;
    record->resType = loadInfo->resType;
    m_GameAssets[loadInfo->assetBundleName] = record;
    return record;
}

// The reference is added before the callback runs, so a callback may release the bundle again, and
// the local pointer keeps the record alive until it returns. False means that no record was in use
// and no reference was added.
bool CResourceMgr::DoLoadInfoCompleted(const CLoadInfoPtr& loadInfo) {
    CGameAssetPtr record = GetAssetBundleAddRef(loadInfo->assetBundleName);
    if (!record) return false;
    if (loadInfo->loadCompleted) {
        // The callback starts requests of its own: they walk from scratch.
        std::vector<std::string> walk = std::exchange(m_Walk, {});
        // Left in place, names on the outer walk would be skipped as dependencies of the
        // callback's requests, which would then hold too few references. The destructor restores
        // the walk on a throw as well, for the WalkScope objects that still have to pop from it.
        struct Restore {
            std::vector<std::string>& into;
            std::vector<std::string>& from;
            ~Restore() { into = std::move(from); }
        } restore{m_Walk, walk};
        Platform::Trace::Scope slice("load callback", loadInfo->assetBundleName);
        loadInfo->loadCompleted(loadInfo->resName, record->assetBundle, loadInfo->resType, loadInfo->otherInfo);
    }
    return true;
}

CGameAssetPtr CResourceMgr::GetAssetBundleAddRef(const std::string& name) {
    auto it = m_GameAssets.find(name);
    if (it == m_GameAssets.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

CGameAssetPtr CResourceMgr::GetAssetBundleDontAddRef(const std::string& name) const {
    auto it = m_GameAssets.find(name);
    return it == m_GameAssets.end() ? nullptr : it->second;
}

CGameAssetPtr CResourceMgr::GetPendingAsset(const std::string& name) const {
    auto it = m_DelGameAssets.find(name);
    return it == m_DelGameAssets.end() ? nullptr : it->second;
}

// SynchroLoad has already added the reference, so the lookup after it adds none. That reference
// stays until a matching UnloadAssetBundle, also when the result is empty.
Platform::AssetObject CResourceMgr::LoadResOfAssetBundle(const std::string& abName, const std::string& resName,
                                                         std::optional<Platform::AssetKind> kind) {
    auto info = std::make_shared<CLoadInfo>();
    info->assetBundleName = Lower(abName);
    info->resName = resName;
    info->assetBundlePath = CAppConst::AssetBundleRootPath() + info->assetBundleName;
    SynchroLoad(info);
    CGameAssetPtr record = GetAssetBundleDontAddRef(info->assetBundleName);
    if (!record) return {};
    if (!record->assetBundle)
        throw std::runtime_error("CResourceMgr Error : " + info->assetBundleName + " has no loaded bundle");
    return record->assetBundle->LoadAsset(resName, kind);
}

namespace {
template <class T>
T As(const Platform::AssetObject& asset) {
    // get_if gives null when the variant holds another type, so a mismatch ends as a default value
    // rather than an exception.
    if (auto* value = std::get_if<T>(&asset)) return *value;
    return T{};
}
}  // namespace

Platform::AssetObject CResourceMgr::LoadObject(const std::string& abName, const std::string& resName) {
    return LoadResOfAssetBundle(abName, resName, std::nullopt);
}
Platform::SpritePtr CResourceMgr::LoadSprite(const std::string& abName, const std::string& spriteName) {
    return As<Platform::SpritePtr>(LoadResOfAssetBundle(abName, spriteName, Platform::AssetKind::Sprite));
}
Platform::Handle<Platform::SceneObject> CResourceMgr::LoadSceneObject(const std::string& abName,
                                                                      const std::string& objName) {
    return As<Platform::Handle<Platform::SceneObject>>(LoadResOfAssetBundle(abName, objName, Platform::AssetKind::Template));
}
Platform::AudioClipPtr CResourceMgr::LoadAudio(const std::string& abName, const std::string& audioName) {
    return As<Platform::AudioClipPtr>(LoadResOfAssetBundle(abName, audioName, Platform::AssetKind::Audio));
}
Platform::DataAssetPtr CResourceMgr::LoadSkeletonData(const std::string& abName, const std::string& skeletonName) {
    return As<Platform::DataAssetPtr>(LoadResOfAssetBundle(abName, skeletonName, Platform::AssetKind::Skeleton));
}

Platform::BundlePtr CResourceMgr::LoadAssetBundle(const std::string& abName) {
    auto info = std::make_shared<CLoadInfo>();
    info->assetBundleName = Lower(abName);
    info->assetBundlePath = CAppConst::AssetBundleRootPath() + info->assetBundleName;
    SynchroLoad(info);
    CGameAssetPtr record = GetAssetBundleDontAddRef(info->assetBundleName);
    return record ? record->assetBundle : nullptr;
}

Platform::TextAssetPtr CResourceMgr::ResLoadTextAsset(const std::string& resPath) {
    return Platform::BuiltinResources::LoadText(resPath);
}

// ---- release path ----

void CResourceMgr::UnloadAssetBundle(const std::string& abName) {
    const std::string name = Lower(abName);
    CGameAssetPtr record = GetAssetBundleDontAddRef(name);
    if (!record) {
        Platform::Log::Error("CResourceMgr Error : " + name + " non - existent");
        return;
    }
    // Dependencies are released on each call, not only on the last one, because each completed
    // load added references to them. At zero the record moves to pending with its bundle still
    // loaded.
    UnloadDependencies(name);
    if (record->SubRef() <= 0) {
        auto it = m_GameAssets.find(name);
        if (it != m_GameAssets.end() && it->second == record) {
            m_DelGameAssets[name] = record;
            m_GameAssets.erase(it);
        }
    }
}

std::optional<std::string> CResourceMgr::UnloadReplacedBundle(const std::string& abName) {
    const std::string name = Lower(abName);
    if (FindQueuedOrLoading(name)) return "a background load of " + name + " under way";
    if (CGameAssetPtr held = GetAssetBundleDontAddRef(name)) {
        std::string holders = std::to_string(held->refCount()) + " reference(s)";
        if (!held->resName.empty()) holders += ", last requested for " + held->resName;
        std::string dependents;
        // Builds an answer such as: 2 reference(s), last requested for icon, a dependency of ui.
        // Dependents are found by searching the dependency list of every bundle in use.
        for (const auto& [other, record] : m_GameAssets) {
            const auto deps = m_ABManifest.GetAllDependencies(other);
            if (std::find(deps.begin(), deps.end(), name) == deps.end()) continue;
            dependents += (dependents.empty() ? "" : ", ") + other;
        }
        if (!dependents.empty()) holders += ", a dependency of " + dependents;
        return holders;
    }
    auto pending = m_DelGameAssets.find(name);
    if (pending != m_DelGameAssets.end()) {
        CGameAssetPtr record = std::move(pending->second);
        m_DelGameAssets.erase(pending);
        record->Unload();
    }
    return std::nullopt;
}

// Skips the same names and reads the same lists as LoadDependencies, which keeps the references
// balanced; a change to one walk needs the same change in the other.
void CResourceMgr::UnloadDependencies(const std::string& abName) {
    WalkScope scope(m_Walk, abName);
    const std::vector<std::string> dependencies = m_ABManifest.GetAllDependencies(abName);
    for (const auto& name : dependencies)
        if (std::find(m_Walk.begin(), m_Walk.end(), name) == m_Walk.end()) UnloadAssetBundle(name);
}

// ---- asynchronous path ----

CResourceMgr::AsyncRequest* CResourceMgr::FindQueuedOrLoading(const std::string& name) {
    if (m_CurLoadInfoTask && m_CurLoadInfoTask->loadInfo->assetBundleName == name) return m_CurLoadInfoTask.get();
    for (auto& queued : m_AsyncLoadInfos)
        if (queued->loadInfo->assetBundleName == name) return queued.get();
    return nullptr;
}

// The request is noted in its parent first, so the parent can give the reference back if its own
// load fails. Walking the dependencies next queues them ahead of this request. A bundle in use or
// pending completes at once, so the callback can run before this call returns.
void CResourceMgr::AsynchroLoad(const CLoadInfoPtr& loadInfo, AsyncRequest* parent) {
    loadInfo->assetBundleName = Lower(loadInfo->assetBundleName);
    auto request = std::make_shared<AsyncRequest>();
    request->loadInfo = loadInfo;
    if (parent) parent->dependencies.push_back(request);
    const std::string& name = loadInfo->assetBundleName;
    LoadDependencies(name, false, request.get());
    if (m_GameAssets.count(name) || RevivePending(*loadInfo)) {
        request->completed = DoLoadInfoCompleted(loadInfo);
        return;
    }
    if (AsyncRequest* owner = FindQueuedOrLoading(name)) {
        owner->attached.push_back(std::move(request));
        return;
    }
    m_AsyncLoadInfos.push_back(std::move(request));
}

void CResourceMgr::OnUpdate() {
    auto& tasks = Platform::TaskScheduler::Current();
    // A task stopped from outside (its object was deactivated) must not stall the queue.
    if (m_CurLoadInfoTask && !tasks.IsRunning(m_LoadTask))
        m_LoadTask = StartTask(LoadAssetBundleByAsync(m_CurLoadInfoTask, m_CurLoadOperation));
    // A stopped unload task never reaches its last line, so the flag is cleared here to let a new
    // one start.
    if (m_IsDeleting && !tasks.IsRunning(m_DeleteTask)) m_IsDeleting = false;

    if (!m_CurLoadInfoTask && !m_AsyncLoadInfos.empty()) {
        // Taken off the queue first, since a callback run by CompleteRequest may add requests to
        // it.
        AsyncRequestPtr head = std::move(m_AsyncLoadInfos.front());
        m_AsyncLoadInfos.pop_front();
        const std::string& name = head->loadInfo->assetBundleName;
        // A synchronous load took the bundle meanwhile: complete from its record.
        if (m_GameAssets.count(name) || m_DelGameAssets.count(name)) CompleteRequest(*head);
        else StartAsyncLoad(head);
    }
    if (!m_IsDeleting && !m_DelGameAssets.empty()) {
        m_IsDeleting = true;
        m_DeleteTask = StartTask(UnloadDelAssetBundle());
    }
}

void CResourceMgr::StartAsyncLoad(const AsyncRequestPtr& request) {
    m_CurLoadInfoTask = request;
    m_AsyncLoadingList[request->loadInfo->assetBundleName] = 1;
    m_CurLoadOperation = Platform::BundleSystem::Current().LoadFromFileAsync(request->loadInfo->assetBundlePath);
    m_LoadTask = StartTask(LoadAssetBundleByAsync(request, m_CurLoadOperation));
}

// Parameters are taken by value so the coroutine frame owns them while it is suspended.
Platform::Task CResourceMgr::LoadAssetBundleByAsync(AsyncRequestPtr request, Platform::BundleLoadOperationPtr operation) {
    co_await operation;
    FinishAsyncLoad(request);
}

// Runs the callbacks of the background request, and of those waiting with it, inside the
// synchronous call. The task awaiting the same operation later finds the request no longer current
// and does nothing.
void CResourceMgr::AdoptAsyncLoad() {
    if (!m_CurLoadInfoTask) return;
    if (m_CurLoadOperation) m_CurLoadOperation->WaitForCompletion();
    FinishAsyncLoad(m_CurLoadInfoTask);
}

// The parameter must be a copy: AdoptAsyncLoad passes m_CurLoadInfoTask itself, which is reset
// below. That reset comes before any callback, or a new request for the same name could attach to
// one already being completed and never finish.
void CResourceMgr::FinishAsyncLoad(AsyncRequestPtr request) {
    if (m_CurLoadInfoTask != request) return;  // adopted by a synchronous request already
    Platform::BundleLoadOperationPtr operation = std::move(m_CurLoadOperation);
    m_CurLoadInfoTask.reset();
    const std::string name = request->loadInfo->assetBundleName;
    m_AsyncLoadingList.erase(name);
    Platform::BundlePtr bundle = operation && operation->IsDone() ? operation->Result() : nullptr;
    if (bundle) {
        auto record = std::make_shared<CGameAsset>();
        record->assetBundle = std::move(bundle);
        record->assetBundleName = name;
        record->resName = request->loadInfo->resName;
        record->resType = request->loadInfo->resType;
        m_GameAssets[name] = record;
        CompleteRequest(*request);
        return;
    }
    Platform::Log::Error("CResourceMgr Error : " + name + " non-existent");
    // No record is stored and no callback runs, here or for the waiting requests. Each of them
    // walked the dependencies itself, so each returns its own references.
    GiveBackDependencies(*request);
    for (auto& waiting : request->attached) GiveBackDependencies(*waiting);
}

// If the first callback releases the bundle, its count goes from 1 to 0 and the record becomes
// pending; the next request revives it and brings it back to 1. The caller must keep request alive
// throughout, because the list holds plain pointers.
void CResourceMgr::CompleteRequest(AsyncRequest& request) {
    std::vector<AsyncRequest*> all{&request};
    for (auto& waiting : request.attached) all.push_back(waiting.get());
    for (AsyncRequest* each : all) {
        // A callback before this one may have released the bundle to pending.
        if (!m_GameAssets.count(each->loadInfo->assetBundleName)) RevivePending(*each->loadInfo);
        each->completed = DoLoadInfoCompleted(each->loadInfo);
    }
}

void CResourceMgr::GiveBackDependencies(AsyncRequest& request) {
    for (auto& dependency : request.dependencies) {
        // A dependency that did not complete added no reference; if its read failed, it has
        // already given back its own dependencies.
        if (!dependency->completed) continue;
        dependency->completed = false;
        const std::string& name = dependency->loadInfo->assetBundleName;
        auto it = m_GameAssets.find(name);
        if (it != m_GameAssets.end() && it->second->SubRef() <= 0) {
            m_DelGameAssets[name] = it->second;
            m_GameAssets.erase(it);
        }
        // The dependency's own walk added references further down, so those are returned as well.
        GiveBackDependencies(*dependency);
    }
}

Platform::Task CResourceMgr::UnloadDelAssetBundle() {
    co_await Platform::NextFrame{};
    // The map can change during each wait, so names are copied and looked up again instead of
    // keeping an iterator across frames.
    std::vector<std::string> names;
    for (const auto& [name, record] : m_DelGameAssets) names.push_back(name);
    for (const auto& name : names) {
        auto it = m_DelGameAssets.find(name);
        if (it == m_DelGameAssets.end()) continue;  // revived meanwhile
        CGameAssetPtr record = std::move(it->second);
        // Removed before unloading, so a later request reads the file instead of reviving an
        // unloaded bundle.
        m_DelGameAssets.erase(it);
        record->Unload();
        co_await Platform::NextFrame{};
    }
    m_IsDeleting = false;
}

}  // namespace Framework
