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

void CActionMgr::Init() {
    m_ActionNodeList = {};
    m_InvalidActionList = {};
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
        bool finished = false;
        try {
            finished = action->OnExecute(deltaTime);
        } catch (const std::exception& e) {
            Platform::Log::Error(e.what());
        }
        if (!finished) continue;
        IActionPtr done = std::move(m_ActionNodeList[i]);
        m_ActionNodeList.erase(m_ActionNodeList.begin() + static_cast<std::ptrdiff_t>(i));
        // Stopped earlier in this pass: it is disposed here, so it must not be disposed again
        // after the pass (its pool may have handed it out anew by then).
        if (!m_InvalidActionList.empty())
            std::erase(m_InvalidActionList, done);
        done->Dispose();
    }
    m_IsLocked = false;
    // Index walk: a Dispose may stop further actions (appending to the list).
    for (size_t k = 0; k < m_InvalidActionList.size(); ++k) {
        IActionPtr stopped = m_InvalidActionList[k];
        auto it = std::find(m_ActionNodeList.begin(), m_ActionNodeList.end(), stopped);
        if (it == m_ActionNodeList.end()) continue;  // stopped twice: disposed once
        m_ActionNodeList.erase(it);
        stopped->Dispose();
    }
    m_InvalidActionList.clear();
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
    m_ActionNodeList.push_back(action);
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
        m_InvalidActionList.push_back(action);
        return;
    }
    m_ActionNodeList.erase(std::find(m_ActionNodeList.begin(), m_ActionNodeList.end(), IActionPtr(action)));
}

bool CActionMgr::IsRunning(const IActionPtr& action) const {
    return action && std::find(m_ActionNodeList.begin(), m_ActionNodeList.end(), action) != m_ActionNodeList.end();
}

}  // namespace Framework
