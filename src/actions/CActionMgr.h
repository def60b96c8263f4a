// Steps the running top-level actions once per frame until each reports that it has finished,
// then disposes it (back to its pool, with everything inside it).
//
// Within one pass actions run from the most recently started to the oldest, by index, so a
// removal never skips or repeats one. m_IsLocked guards the list against changes made from inside
// a pass (callbacks): actions started then first run in the next frame; actions stopped then are
// removed and disposed after the pass. Steady state allocates nothing.
//
// Every operation costs the same however many actions run: an action knows its place in the
// list (IAction's bookkeeping), a stop or a finish leaves an empty slot, and the list is
// compacted in one pass at the end of Update.
#pragma once

#include <memory>
#include <vector>

#include "actions/IAction.h"

namespace Framework {

class CActionMgr {
public:
    static constexpr int MAX_SIZE = 5;  // the cache limit of every action pool

    // The single instance, made with the default constructor on first use; forgotten by
    // Engine::Reset().
    static CActionMgr& Instance();
    // The instance when one exists (nothing is made): for observers such as a trace.
    static CActionMgr* Find() { return s_Instance.get(); }

    // New empty lists and the action pools. Running actions of an earlier Init are dropped.
    void Init();
    // One pass with the engine's frame delta.
    void Update();
    void Update(float deltaTime);
    void RunAction(const IActionContainerPtr& action);
    // Outside a pass the action is only taken out of the list: disposing it is the caller's duty.
    void StopAction(const IActionContainerPtr& action);
    ~CActionMgr();

    bool IsInited() const { return m_IsInited; }
    bool IsLocked() const { return m_IsLocked; }
    size_t RunningCount() const { return m_ActionNodeList.size() - m_Holes; }
    bool IsRunning(const IActionPtr& action) const;

private:
    static std::unique_ptr<CActionMgr> s_Instance;

    // A stop requested during a pass, with the action's finish count at that time.
    struct PendingStop {
        IActionPtr action;
        uint32_t generation;
    };

    void Forget();
    void Append(const IActionPtr& action);
    void Vacate(size_t index, IAction& action);
    void RemoveFirst(IAction& action);
    void Compact();

    bool m_IsInited = false;
    bool m_IsLocked = false;
    std::vector<IActionPtr> m_ActionNodeList;
    std::vector<PendingStop> m_InvalidActionList;
    size_t m_Holes = 0;  // empty slots of m_ActionNodeList, until the next compaction
};

}  // namespace Framework
