#include "events/CEventMgr.h"

#include <optional>

#include "core/CDefaultPool.h"

namespace Framework {

Platform::Handle<CEventMgr> CEventMgr::s_Instance;

void CEventMgr::Init() {
    m_EventKeyMap.clear();
    m_EventMap.clear();
    m_EventUniqueId = 0;
}

int CEventMgr::RegisterEvent(int eventKey, EventCallback handler, Platform::ScriptParams param) {
    CEventHandlerPtr record = CEventHandler::Allocate(std::move(handler), std::move(param));
    const int id = ++m_EventUniqueId;
    if (m_isLock) {
        m_isDirty = true;
        m_cacheEventKeyList.push_back(eventKey);
        m_cacheEventIdList.push_back(id);
        m_cacheHandlerList.push_back(std::move(record));
    } else {
        AddEvent(std::move(record), eventKey, id);
    }
    return id;
}

void CEventMgr::AddEvent(CEventHandlerPtr eventHandler, int eventKey, int eventUniqueId) {
    m_EventKeyMap[eventKey][eventUniqueId] = eventUniqueId;
    eventHandler->m_EventKey = eventKey;
    m_EventMap[eventUniqueId] = std::move(eventHandler);
}

void CEventMgr::GiveBack(const CEventHandlerPtr& record) {
    if (record->m_RunDepth > 0)
        record->m_RecycleWhenDone = true;
    else
        CDefaultPool<CEventHandler>::Instance().Recycle(record);
}

void CEventMgr::RemoveByUniqueId(int uniqueId) { Unregister(uniqueId, true); }

void CEventMgr::Unregister(int uniqueId, bool unlist) {
    auto it = m_EventMap.find(uniqueId);
    if (it == m_EventMap.end()) return;
    CEventHandlerPtr record = std::move(it->second);
    m_EventMap.erase(it);
    if (unlist) {
        if (m_WalkDepth > 0)
            m_DeferredUnlist.emplace_back(record->m_EventKey, uniqueId);
        else
            Unlist(record->m_EventKey, uniqueId);
    }
    GiveBack(record);
}

void CEventMgr::Unlist(int eventKey, int uniqueId) {
    auto keyIt = m_EventKeyMap.find(eventKey);
    if (keyIt != m_EventKeyMap.end()) keyIt->second.erase(uniqueId);
}

void CEventMgr::UnlistDeferred() {
    for (const auto& [key, id] : m_DeferredUnlist) Unlist(key, id);
    m_DeferredUnlist.clear();
}

size_t CEventMgr::ListedCount(int eventKey) const {
    auto it = m_EventKeyMap.find(eventKey);
    return it == m_EventKeyMap.end() ? 0 : it->second.size();
}

void CEventMgr::RemoveByEventKey(int eventKey) {
    auto it = m_EventKeyMap.find(eventKey);
    if (it == m_EventKeyMap.end()) return;
    // Removal runs no script code, so the inner map cannot change under this loop; the whole
    // list goes below, so the ids need no unlisting one by one.
    for (const auto& [id, _] : it->second) Unregister(id, false);
    m_EventKeyMap.erase(it);
}

void CEventMgr::BroadcastEvent(int eventKey, bool isRemove, const Platform::ScriptParams& param) {
    struct Unlock {
        bool& lock;
        ~Unlock() { lock = false; }
    } unlock{m_isLock};
    m_isLock = true;

    if (m_EventKeyMap.find(eventKey) == m_EventKeyMap.end()) return;
    const int lastIdAtStart = m_EventUniqueId;
    struct Walking {
        CEventMgr& mgr;
        explicit Walking(CEventMgr& m) : mgr(m) { ++mgr.m_WalkDepth; }
        ~Walking() {
            if (--mgr.m_WalkDepth == 0) mgr.UnlistDeferred();
        }
    };
    std::optional<Walking> walking(std::in_place, *this);
    int visited = 0;
    for (;;) {
        auto keyIt = m_EventKeyMap.find(eventKey);
        if (keyIt == m_EventKeyMap.end()) break;
        auto idIt = keyIt->second.upper_bound(visited);
        if (idIt == keyIt->second.end() || idIt->first > lastIdAtStart) break;
        visited = idIt->first;
        auto recordIt = m_EventMap.find(visited);
        if (recordIt == m_EventMap.end()) continue;

        CEventHandlerPtr record = recordIt->second;  // alive until its handler returns
        struct Running {
            const CEventHandlerPtr& record;
            Running(const CEventHandlerPtr& r) : record(r) { ++record->m_RunDepth; }
            ~Running() {
                if (--record->m_RunDepth == 0 && record->m_RecycleWhenDone) {
                    record->m_RecycleWhenDone = false;
                    CDefaultPool<CEventHandler>::Instance().Recycle(record);
                }
            }
        } running{record};
        record->DoEvent(param);
    }
    walking.reset();

    if (!isRemove) return;
    auto keyIt = m_EventKeyMap.find(eventKey);
    if (keyIt == m_EventKeyMap.end()) return;
    auto& ids = keyIt->second;
    if (ids.empty() || ids.rbegin()->first <= lastIdAtStart) {
        RemoveByEventKey(eventKey);
        return;
    }
    // Handlers registered straight into the maps during this broadcast stay, like held-back ones.
    for (auto it = ids.begin(); it != ids.end() && it->first <= lastIdAtStart;) {
        Unregister(it->first, false);
        it = ids.erase(it);
    }
}

void CEventMgr::Clear() {
    auto records = std::move(m_EventMap);
    m_EventMap.clear();
    m_EventKeyMap.clear();
    for (auto& [id, record] : records) GiveBack(record);
}

void CEventMgr::Update() {
    if (m_isLock || !m_isDirty) return;
    for (size_t i = 0; i < m_cacheEventIdList.size(); ++i)
        AddEvent(std::move(m_cacheHandlerList[i]), m_cacheEventKeyList[i], m_cacheEventIdList[i]);
    m_cacheEventKeyList.clear();
    m_cacheEventIdList.clear();
    m_cacheHandlerList.clear();
    m_isDirty = false;
}

}  // namespace Framework
