// Pools of scene objects cloned from a template: idle clones wait inactive under the pool's own
// node below "Pools" and are handed out again, detached, with their active state untouched.
// A cached object's unique id is in m_UniqueIdList, which is what catches a double return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CPool.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

using SceneObjectRef = Platform::Handle<Platform::SceneObject>;

class CSceneObjectFactory final : public IObjectFactory<Platform::SceneObject, SceneObjectRef> {
public:
    explicit CSceneObjectFactory(SceneObjectRef templateObject) : m_Template(std::move(templateObject)) {}
    // A clone of the template at the top of the scene (a missing template is a clear error).
    SceneObjectRef Create() override;
    // Forgets the template; it is not destroyed.
    void Clear() override { m_Template.Reset(); }

private:
    SceneObjectRef m_Template;
};

class CSceneObjectPool final : public CPool<Platform::SceneObject, SceneObjectRef> {
public:
    // Pre-fills min(maxCount, initCount) clones; a limit of 0 or less pre-fills none.
    CSceneObjectPool(const SceneObjectRef& obj, std::string poolName, int maxCount, int initCount);

    SceneObjectRef Allocate() override;
    bool Recycle(SceneObjectRef obj) override;
    // Destroys the cache and the pool node and forgets the template; the pool is done.
    void Clear() override;

    const std::string& poolName() const { return m_PoolName; }
    int maxCount() const { return m_MaxCount; }
    // A limit above 0 below the cached count destroys the newest cached objects first.
    void SetMaxCount(int value);

private:
    SceneObjectRef PopCached();

    std::string m_PoolName;
    std::vector<int32_t> m_UniqueIdList;
    SceneObjectRef m_PoolRoot;
};

}  // namespace Framework
