/*
 * Keeps switched-off clones of a template under a root node and hands them out again, last in,
 * first out. Recycle files an object in the stack together with its instance id, and PopCached
 * removes both; the id list is how a second return of the same object is noticed.
 */
#include "core/CSceneObjectPool.h"

#include <algorithm>

#include "core/CSceneObjectPoolMgr.h"
#include "platform/loop/Log.h"

namespace Framework {

using Platform::SceneObject;

SceneObjectRef CSceneObjectFactory::Create() { return SceneObject::Clone(m_Template); }

CSceneObjectPool::CSceneObjectPool(const SceneObjectRef& obj, std::string poolName, int maxCount, int initCount)
    : m_PoolName(std::move(poolName)) {
    m_Factory = std::make_unique<CSceneObjectFactory>(obj);
    m_PoolRoot = CSceneObjectPoolMgr::Instance().CreatePoolRoot(m_PoolName);
    SetMaxCount(maxCount);
    const int n = std::min(maxCount, initCount);
    // Filling goes through Recycle so each clone is switched off, parented and listed by id, which
    // needs the root made above. A maxCount of 0 gives n = 0, so an unlimited pool starts empty.
    for (int i = 0; i < n; ++i) Recycle(m_Factory->Create());
}

void CSceneObjectPool::SetMaxCount(int value) {
    // Only a real limit trims: 0 or less means unlimited (and would never match count).
    if (value > 0) {
        while (count() > value) SceneObject::Destroy(PopCached());
    }
    m_MaxCount = value;
}

SceneObjectRef CSceneObjectPool::PopCached() {
    SceneObjectRef obj = std::move(m_CacheStack.back());
    m_CacheStack.pop_back();
    // Searches from the end, where the id of the top object normally sits. The base of the next
    // reverse iterator is the forward iterator to that same element.
    if (auto it = std::find(m_UniqueIdList.rbegin(), m_UniqueIdList.rend(), obj->InstanceId());
        it != m_UniqueIdList.rend())
        m_UniqueIdList.erase(std::next(it).base());
    return obj;
}

SceneObjectRef CSceneObjectPool::Allocate() {
    SceneObjectRef obj;
    // A cached object destroyed by someone else is skipped (its id went with it).
    while (!m_CacheStack.empty() && !obj) {
        if (!m_CacheStack.back()) {
            m_CacheStack.pop_back();
            continue;
        }
        obj = PopCached();
    }
    if (!obj) obj = m_Factory->Create();
    // Detaches the object from the pool root; a cached one is still switched off, so the caller
    // has to switch it on.
    obj->SetParent(nullptr);
    return obj;
}

bool CSceneObjectPool::Recycle(SceneObjectRef obj) {
    SceneObject* o = obj.Get();
    if (!o || std::find(m_UniqueIdList.begin(), m_UniqueIdList.end(), o->InstanceId()) != m_UniqueIdList.end()) {
        Platform::Log::Error("recycle obj is null or repeat recycle");
        return false;
    }
    // At the limit the object is destroyed, not merely refused: with 10 cached of 10, the eleventh
    // is gone after this call.
    if (m_MaxCount > 0 && count() >= m_MaxCount) {
        SceneObject::Destroy(obj);
        return false;
    }
    o->SetSwitchedOn(false);
    o->SetParent(m_PoolRoot);
    m_UniqueIdList.push_back(o->InstanceId());
    m_CacheStack.push_back(std::move(obj));
    return true;
}

void CSceneObjectPool::Clear() {
    // Only cached objects are destroyed; those handed out stay with their holders.
    while (!m_CacheStack.empty()) {
        SceneObject::Destroy(m_CacheStack.back());
        m_CacheStack.pop_back();
    }
    m_UniqueIdList.clear();
    SceneObject::Destroy(m_PoolRoot);
    m_Factory->Clear();
}

}  // namespace Framework
