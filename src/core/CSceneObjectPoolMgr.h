// The registry of scene-object pools by name, under the persistent root "Pools". A singleton:
// Engine::Reset() forgets it with every pool.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/CSceneObjectPool.h"
#include "core/CSingletonProperty.h"

namespace Framework {

class CSceneObjectPoolMgr final : public ISingleton {
public:
    CSceneObjectPoolMgr();

    static CSceneObjectPoolMgr& Instance() { return CSingletonProperty<CSceneObjectPoolMgr>::Instance(); }
    void OnSingletonInit() override {}

    // The new pool, or the one already registered under poolName (other arguments ignored).
    std::shared_ptr<CSceneObjectPool> CreateSceneObjectPool(const SceneObjectRef& obj, const std::string& poolName,
                                                            int maxCount, int initCount);
    // An object from the named pool; absent (with an error line) when there is no such pool.
    SceneObjectRef Allocate(const std::string& poolName);
    // False, silently, when there is no such pool.
    bool Recycle(const std::string& poolName, const SceneObjectRef& obj);
    void ClearSceneObjectPool(const std::string& poolName);
    SceneObjectRef CreatePoolRoot(const std::string& poolName);
    bool CheckIsExistPool(const std::string& poolName) const { return m_Pools.contains(poolName); }

    const SceneObjectRef& PoolMgrRoot() const { return m_PoolMgrRoot; }

private:
    std::map<std::string, std::shared_ptr<CSceneObjectPool>> m_Pools;
    SceneObjectRef m_PoolMgrRoot;
};

}  // namespace Framework
