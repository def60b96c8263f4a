/*
 * Keeps every registered record in two maps, one by id for removal and one by key for broadcasts,
 * and calls the handlers of a key in id order. A broadcast sets the lock, so registrations made
 * meanwhile wait in three parallel lists until Update adds them. Walks survive changes through the
 * epoch, which moves on when key lists lose entries, and through the id in the record, which is
 * zeroed on removal. A removed record returns to the pool at once, or after its running handler
 * returns.
 */
#include "events/CEventMgr.h"

#include <optional>

#include "core/CDefaultPool.h"
#include "platform/loop/Trace.h"

namespace Framework {

Platform::Handle<CEventMgr> CEventMgr::s_Instance;

void CEventMgr::Init() {
    m_EventKeyMap.clear();
    m_EventMap.clear();
    // A walk in progress may hold iterators into the map just cleared; the new epoch makes it look
    // its key up again.
    ++m_ListEpoch;
    m_EventUniqueId = 0;
}

int CEventMgr::RegisterEvent(int eventKey, EventCallback handler, Platform::ScriptParams param) {
    CEventHandlerPtr record = CEventHandler::Allocate(std::move(handler), std::move(param));
    // The id is taken before the lock is checked, so a held-back registration keeps its place in
    // the calling order when Update adds it later.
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
    eventHandler->m_EventKey = eventKey;
    eventHandler->m_Id = eventUniqueId;
    m_EventKeyMap[eventKey][eventUniqueId] = eventHandler;
    m_EventMap[eventUniqueId] = std::move(eventHandler);
}

// A record in use is only marked here; the Running guard in BroadcastEvent recycles it when the
// last run ends.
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
    // Moved out before the erase, because the record's key and run depth are still needed below.
    // An unknown or already removed id has returned above.
    CEventHandlerPtr record = std::move(it->second);
    m_EventMap.erase(it);
    record->m_Id = 0;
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
    // The epoch moves only when an entry really went, so a deferred id whose whole key was dropped
    // meanwhile does no harm and disturbs no walk.
    if (keyIt != m_EventKeyMap.end() && keyIt->second.erase(uniqueId) != 0) ++m_ListEpoch;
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
    ++m_ListEpoch;
}

void CEventMgr::BroadcastEvent(int eventKey, bool isRemove, const Platform::ScriptParams& param) {
    Platform::Trace::Scope slice("broadcast", eventKey);
    // Clears the lock on every way out: the early returns, the normal end and a handler's
    // exception.
    struct Unlock {
        bool& lock;
        ~Unlock() { lock = false; }
    } unlock{m_isLock};
    m_isLock = true;

    auto keyIt = m_EventKeyMap.find(eventKey);
    if (keyIt == m_EventKeyMap.end()) return;
    const int lastIdAtStart = m_EventUniqueId;
    struct Walking {
        CEventMgr& mgr;
        explicit Walking(CEventMgr& m) : mgr(m) { ++mgr.m_WalkDepth; }
        ~Walking() {
            if (--mgr.m_WalkDepth == 0) mgr.UnlistDeferred();
        }
    };
    // Optional so that the walk can end before the isRemove step, letting the outermost broadcast
    // unlist its deferred ids first. If a handler throws, the destructor does the same.
    std::optional<Walking> walking(std::in_place, *this);
    auto next = keyIt->second.begin();
    uint64_t epoch = m_ListEpoch;
    int visited = 0;
    for (;;) {
        if (epoch != m_ListEpoch) {  // something was erased: find the place again
            epoch = m_ListEpoch;
            keyIt = m_EventKeyMap.find(eventKey);
            if (keyIt == m_EventKeyMap.end()) break;
            // With ids 2, 4 and 7, an erasure under any key while 4 runs leads upper_bound(4) to
            // 7. Before the first call visited is 0, below every id.
            next = keyIt->second.upper_bound(visited);
        }
        if (next == keyIt->second.end() || next->first > lastIdAtStart) break;
        visited = next->first;
        CEventHandlerPtr record = next->second;  // alive until its handler returns
        ++next;
        if (record->m_Id != visited) continue;  // removed since (its record may serve a new id)

        struct Running {
            // Refers to the local declared above, which is destroyed after this guard, so the
            // handle is still valid in the destructor.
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
    keyIt = m_EventKeyMap.find(eventKey);
    if (keyIt == m_EventKeyMap.end()) return;
    auto& ids = keyIt->second;
    // If the walk covered ids 3 and 5 and nothing newer is listed, the whole key goes. If 8 was
    // added meanwhile, the loop below removes 3 and 5 and keeps 8.
    if (ids.empty() || ids.rbegin()->first <= lastIdAtStart) {
        RemoveByEventKey(eventKey);
        return;
    }
    // Handlers registered straight into the maps during this broadcast stay, like held-back ones.
    for (auto it = ids.begin(); it != ids.end() && it->first <= lastIdAtStart;) {
        // No unlisting by Unregister, since the next line erases the entry and yields the
        // following iterator.
        Unregister(it->first, false);
        it = ids.erase(it);
        ++m_ListEpoch;
    }
}

void CEventMgr::Clear() {
    auto records = std::move(m_EventMap);
    // A moved-from map has an unspecified content, so it is emptied explicitly. Both maps are
    // empty before the first record is given back.
    m_EventMap.clear();
    m_EventKeyMap.clear();
    ++m_ListEpoch;
    for (auto& [id, record] : records) {
        record->m_Id = 0;
        GiveBack(record);
    }
}

void CEventMgr::Update() {
    // While a broadcast holds the lock the lists stay as they are, and the dirty flag makes a
    // later call apply them.
    if (m_isLock || !m_isDirty) return;
    for (size_t i = 0; i < m_cacheEventIdList.size(); ++i)
        AddEvent(std::move(m_cacheHandlerList[i]), m_cacheEventKeyList[i], m_cacheEventIdList[i]);
    m_cacheEventKeyList.clear();
    m_cacheEventIdList.clear();
    m_cacheHandlerList.clear();
    m_isDirty = false;
}

}  // namespace Framework
