// The integer-keyed event bus. Handlers registered under a key get a unique id (from 1, never
// reused) and are called in registration order by a broadcast of that key.
//
// Re-entrancy (handlers may do anything to the bus while a broadcast runs):
// - A walk keeps its place in the key's list across a handler call only while nothing was erased
//   from the lists (inserts never move a map's elements); after an erasure it looks its key up
//   again and moves to the next id above the last one visited, so removals, Clear() and nested
//   broadcasts can never leave it dangling, and no handler is skipped or called twice.
// - A broadcast calls only the ids that existed when it started. Registrations made during it
//   are held back to the next frame while m_isLock is set; once a nested broadcast has cleared
//   the lock they go straight into the maps, and the running walk still leaves them out.
// - isRemove takes out what the broadcast walked; registrations made during it survive.
// - A record removed while its handler runs goes back to the pool when the handler returns.
// - Removal by id also unlists the id from its key, at once when no broadcast is walking, or
//   at the end of the outermost broadcast otherwise, so register-and-remove churn keeps the
//   key's list as long as its live registrations and the walk order stays as it was.
#pragma once

#include <map>
#include <vector>

#include "core/CMgrBase.h"
#include "events/CEventHandler.h"

namespace Framework {

class CEventMgr : public CMgrBase {
public:
    static CEventMgr& Instance() { return NodeInstance<CEventMgr>(s_Instance, "CEventMgr"); }

    void Init();
    int RegisterEvent(int eventKey, EventCallback handler, Platform::ScriptParams param = std::nullopt);
    void RemoveByUniqueId(int uniqueId);
    void RemoveByEventKey(int eventKey);
    // A handler's exception ends the broadcast and reaches the caller; the lock is cleared
    // and isRemove is not applied.
    void BroadcastEvent(int eventKey, bool isRemove = false, const Platform::ScriptParams& param = std::nullopt);
    void Clear();

    // Applies the held-back registrations (the per-frame step).
    void Update();

    bool IsLocked() const { return m_isLock; }
    bool IsDirty() const { return m_isDirty; }
    bool IsRegistered(int uniqueId) const { return m_EventMap.count(uniqueId) != 0; }
    size_t HandlerCount() const { return m_EventMap.size(); }
    size_t PendingCount() const { return m_cacheEventIdList.size(); }
    // Ids listed under the key (live ones, plus removed ones a running broadcast still holds).
    size_t ListedCount(int eventKey) const;

protected:
    void OnUpdate() override { Update(); }

private:
    static Platform::Handle<CEventMgr> s_Instance;

    void AddEvent(CEventHandlerPtr eventHandler, int eventKey, int eventUniqueId);
    void GiveBack(const CEventHandlerPtr& record);
    // Takes the id out of m_EventMap; unlist says whether to take it out of its key's list too.
    void Unregister(int uniqueId, bool unlist);
    void Unlist(int eventKey, int uniqueId);
    void UnlistDeferred();

    std::map<int, CEventHandlerPtr> m_EventMap;
    // key -> (id -> record): a walk reaches each record from its key's list without a search.
    std::map<int, std::map<int, CEventHandlerPtr>> m_EventKeyMap;
    uint64_t m_ListEpoch = 0;  // counts erasures from the key lists: a walk then finds its place again
    int m_EventUniqueId = 0;
    bool m_isLock = false;
    bool m_isDirty = false;
    int m_WalkDepth = 0;                                 // broadcasts walking right now
    std::vector<std::pair<int, int>> m_DeferredUnlist;   // (key, id) removed during a walk
    std::vector<int> m_cacheEventKeyList;
    std::vector<int> m_cacheEventIdList;
    std::vector<CEventHandlerPtr> m_cacheHandlerList;
};

}  // namespace Framework
