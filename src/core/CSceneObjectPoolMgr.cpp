/*
 * Keeps pools by name and passes Allocate and Recycle on to the one asked for. Creating a pool
 * calls back into this class, since the pool's constructor asks Instance() for its node through
 * CreatePoolRoot.
 */
#include "core/CSceneObjectPoolMgr.h"

#include "platform/loop/Log.h"

namespace Framework {

using Platform::SceneObject;

namespace {
void PlaceAtOrigin(SceneObject& object) {
    object.SetPosition(Platform::Vec3(0.0f));
    object.SetLocalScale(Platform::Vec3(1.0f));
}
}  // namespace

// No pool may be created in here: Instance() still holds its non-recursive lock while this runs,
// and a pool's constructor would call Instance() again.
CSceneObjectPoolMgr::CSceneObjectPoolMgr() {
    m_PoolMgrRoot = SceneObject::Create("Pools");
    PlaceAtOrigin(*m_PoolMgrRoot);
    SceneObject::KeepAcrossSceneLoads(m_PoolMgrRoot);
}

SceneObjectRef CSceneObjectPoolMgr::CreatePoolRoot(const std::string& poolName) {
    SceneObjectRef root = SceneObject::Create(poolName);
    root->SetParent(m_PoolMgrRoot);
    PlaceAtOrigin(*root);
    return root;
}

std::shared_ptr<CSceneObjectPool> CSceneObjectPoolMgr::CreateSceneObjectPool(const SceneObjectRef& obj,
                                                                             const std::string& poolName,
                                                                             int maxCount, int initCount) {
    if (auto it = m_Pools.find(poolName); it != m_Pools.end()) {
        Platform::Log::Warning("repeat create pool -> " + poolName);
        return it->second;
    }
    // Registered only once fully built, so a constructor that throws leaves the name free.
    auto pool = std::make_shared<CSceneObjectPool>(obj, poolName, maxCount, initCount);
    m_Pools.emplace(poolName, pool);
    return pool;
}

SceneObjectRef CSceneObjectPoolMgr::Allocate(const std::string& poolName) {
    auto it = m_Pools.find(poolName);
    if (it == m_Pools.end()) {
        Platform::Log::Error("the pool is null -> " + poolName);
        return nullptr;
    }
    return it->second->Allocate();
}

// False also comes back when the pool turns the object down as null, already cached or over the
// limit.
bool CSceneObjectPoolMgr::Recycle(const std::string& poolName, const SceneObjectRef& obj) {
    auto it = m_Pools.find(poolName);
    return it != m_Pools.end() && it->second->Recycle(obj);
}

void CSceneObjectPoolMgr::ClearSceneObjectPool(const std::string& poolName) {
    auto it = m_Pools.find(poolName);
    if (it == m_Pools.end()) return;
    // Erasing alone would not be enough: someone may still hold the shared pointer, which would
    // keep the pool and its idle clones alive. After the erase the name can be used for a new
    // pool.
    it->second->Clear();
    m_Pools.erase(it);
}

}  // namespace Framework
