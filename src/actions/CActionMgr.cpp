#include "actions/CActionMgr.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"

// ---- action classes whose pools Init sets up (one include per class) ----
#include "actions/CAlphaAction.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CMoveAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CRepeatForeverContainer.h"
#include "actions/CRotateAction.h"
#include "actions/CScaleAction.h"
#include "actions/CSequenceContainer.h"
#include "actions/CSpawnContainer.h"
// ---- end of action classes ----

namespace Framework {
namespace {

constexpr const char* kNotInit = "CActionMgr Error : not init";
constexpr const char* kNotInList = "CActionMgr Error : the action is not included in list";
constexpr const char* kNullAction = "CActionMgr Error : the action is null";

template <class T>
void InitPool() {
    CDefaultPool<T>::Instance().Init(CActionMgr::MAX_SIZE, 0);
}

}  // namespace

std::unique_ptr<CActionMgr> CActionMgr::s_Instance;

CActionMgr& CActionMgr::Instance() {
    if (!s_Instance) {
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            Platform::Engine::AddResetHook([] { s_Instance.reset(); });
        }
        s_Instance = std::make_unique<CActionMgr>();
    }
    return *s_Instance;
}

CActionMgr::~CActionMgr() { Forget(); }

// Drops the lists; the actions in them no longer count as running.
void CActionMgr::Forget() {
    for (const IActionPtr& action : m_ActionNodeList) {
        if (!action) continue;
        action->m_RunCount = 0;
        action->m_RunSlot = IAction::kNoSlot;
    }
    m_ActionNodeList = {};
    m_InvalidActionList = {};
    m_Holes = 0;
}

void CActionMgr::Init() {
    Forget();
    // ---- action pools, in this order: CSequenceContainer, CSpawnContainer, CRepeatContainer,
    // CRepeatForeverContainer, CDelayAction, CEventAction, CMoveAction, CScaleAction,
    // CAlphaAction, CRotateAction (one InitPool<...>() line per class) ----
    InitPool<CSequenceContainer>();
    InitPool<CSpawnContainer>();
    InitPool<CRepeatContainer>();
    InitPool<CRepeatForeverContainer>();
    InitPool<CDelayAction>();
    InitPool<CEventAction>();
    InitPool<CMoveAction>();
    InitPool<CScaleAction>();
    InitPool<CAlphaAction>();
    InitPool<CRotateAction>();
    // ---- end of action pools ----
    m_IsInited = true;
}

void CActionMgr::Update() { Update(Platform::Time::DeltaTime()); }

void CActionMgr::Update(float deltaTime) {
    if (!m_IsInited) {
        Platform::Log::Error(kNotInit);
        return;
    }
    m_IsLocked = true;
    for (size_t i = m_ActionNodeList.size(); i-- > 0;) {
        // A raw pointer is safe: the list keeps the action alive through the pass, and
        // callbacks only append (which may move the list, so re-index after the call).
        IAction* action = m_ActionNodeList[i].get();
        if (!action) continue;  // stopped outside a pass since the last compaction
        bool finished = false;
        try {
            finished = action->OnExecute(deltaTime);
        } catch (const std::exception& e) {
            Platform::Log::Error(e.what());
        }
        if (!finished) continue;
        IActionPtr done = std::move(m_ActionNodeList[i]);  // the slot is left empty
        Vacate(i, *done);
        // Stopped earlier in this pass: it is disposed here, so those stops must not dispose it
        // again after the pass (its pool may have handed it out anew by then).
        ++done->m_RunGeneration;
        done->Dispose();
    }
    m_IsLocked = false;
    // Index walk: a Dispose may stop further actions (appending to the list).
    for (size_t k = 0; k < m_InvalidActionList.size(); ++k) {
        IActionPtr stopped = m_InvalidActionList[k].action;
        if (stopped->m_RunGeneration != m_InvalidActionList[k].generation) continue;  // finished
        if (stopped->m_RunCount == 0) continue;  // stopped twice: disposed once
        RemoveFirst(*stopped);
        stopped->Dispose();
    }
    m_InvalidActionList.clear();
    Compact();
}

void CActionMgr::RunAction(const IActionContainerPtr& action) {
    if (!m_IsInited) {
        Platform::Log::Error(kNotInit);
        return;
    }
    if (!action) {
        Platform::Log::Error(kNullAction);
        return;
    }
    Append(action);
}

void CActionMgr::StopAction(const IActionContainerPtr& action) {
    if (!m_IsInited) {
        Platform::Log::Error(kNotInit);
        return;
    }
    if (!IsRunning(action)) {
        Platform::Log::Error(kNotInList);
        return;
    }
    if (m_IsLocked) {
        m_InvalidActionList.push_back({action, action->m_RunGeneration});
        return;
    }
    RemoveFirst(*action);
    // Stops without passes (a paused game) must not grow the list without end.
    if (m_Holes > m_ActionNodeList.size() / 2) Compact();
}

bool CActionMgr::IsRunning(const IActionPtr& action) const { return action && action->m_RunCount > 0; }

void CActionMgr::Append(const IActionPtr& action) {
    // The slot names the first occurrence; a second run of the same action keeps it.
    if (action->m_RunCount++ == 0) action->m_RunSlot = m_ActionNodeList.size();
    m_ActionNodeList.push_back(action);
}

// Empties slot index, which held action; the action's first occurrence is looked for again if
// that was it.
void CActionMgr::Vacate(size_t index, IAction& action) {
    --action.m_RunCount;
    if (action.m_RunSlot == index || action.m_RunCount == 0) action.m_RunSlot = IAction::kNoSlot;
    m_ActionNodeList[index] = nullptr;
    ++m_Holes;
}

void CActionMgr::RemoveFirst(IAction& action) {
    size_t index = action.m_RunSlot;
    if (index == IAction::kNoSlot) {
        // Only an action running more than once gets here.
        auto it = std::find_if(m_ActionNodeList.begin(), m_ActionNodeList.end(),
                               [&](const IActionPtr& a) { return a.get() == &action; });
        index = static_cast<size_t>(it - m_ActionNodeList.begin());
    }
    Vacate(index, action);
}

void CActionMgr::Compact() {
    if (m_Holes == 0) return;
    size_t kept = 0;
    for (size_t i = 0; i < m_ActionNodeList.size(); ++i) {
        if (!m_ActionNodeList[i]) continue;
        IAction& action = *m_ActionNodeList[i];
        action.m_RunSlot = action.m_RunCount == 1 ? kept : IAction::kNoSlot;
        if (kept != i) m_ActionNodeList[kept] = std::move(m_ActionNodeList[i]);
        ++kept;
    }
    m_ActionNodeList.resize(kept);
    m_Holes = 0;
}

}  // namespace Framework
