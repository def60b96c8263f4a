// The four containers. Type tests ask for the exact classes; an empty child is never refused
// and counts as a finished action that nothing can reset or dispose.
#include "actions/CRepeatContainer.h"
#include "actions/CRepeatForeverContainer.h"
#include "actions/CSequenceContainer.h"
#include "actions/CSpawnContainer.h"
#include "platform/loop/Log.h"

namespace Framework {
namespace {

bool IsForever(const IActionPtr& ac) { return ac && dynamic_cast<CRepeatForeverContainer*>(ac.get()); }
bool IsRepeat(const IActionPtr& ac) { return ac && dynamic_cast<CRepeatContainer*>(ac.get()); }

bool Run(const IActionPtr& ac, float t) { return !ac || ac->OnExecute(t); }
void ResetChild(const IActionPtr& ac) {
    if (ac) ac->Reset();
}
void DisposeChild(const IActionPtr& ac) {
    if (ac) ac->Dispose();
}

}  // namespace

// ---- sequence ----

std::shared_ptr<CSequenceContainer> CSequenceContainer::Append(const IActionPtr& ac) {
    // A forever-repeat never reports finished, so the children after it would never start. The
    // refused child is not disposed and stays with the caller, and the chain goes on unchanged.
    if (IsForever(ac))
        Platform::Log::Error("CSequenceContainer Error : dont allow append CRepeatForeverContainer");
    else
        m_Actions.push_back(ac);
    return shared_from_this();
}

bool CSequenceContainer::OnExecute(float deltaTime) {
    // Stays true on later calls until Reset puts the index back. With two event children, call 1
    // runs the first, call 2 runs the second, and call 3 reports finished.
    if (m_Index >= static_cast<int>(m_Actions.size())) return true;
    if (Run(m_Actions[static_cast<size_t>(m_Index)], deltaTime)) ++m_Index;
    return false;
}

void CSequenceContainer::Reset() {
    m_Index = 0;
    // Children that have not started yet are reset as well.
    for (const IActionPtr& ac : m_Actions) ResetChild(ac);
}

void CSequenceContainer::Dispose() {
    // Children go back while the list still holds them, because OnRecycle clears it.
    for (const IActionPtr& ac : m_Actions) DisposeChild(ac);
    CPooledAction::Dispose();
}

void CSequenceContainer::OnRecycle() {
    m_Index = 0;
    m_Actions.clear();  // keeps its storage for the next owner
}

// ---- spawn ----

std::shared_ptr<CSpawnContainer> CSpawnContainer::Append(const IActionPtr& ac) {
    if (IsForever(ac)) {
        Platform::Log::Error("CSpawnNodeContainer Error :dont allow append CRepeatForeverContainer");
    } else {
        m_Actions.push_back(ac);
        // Both vectors must grow together, since OnExecute and Reset use one index for the two.
        m_ActionState.push_back(1);
    }
    return shared_from_this();
}

bool CSpawnContainer::OnExecute(float deltaTime) {
    bool result = true;
    for (size_t i = 0; i < m_Actions.size(); ++i) {
        if (m_ActionState[i] != 1) continue;
        if (Run(m_Actions[i], deltaTime)) m_ActionState[i] = 0;
        // Set even when the child finished in this very call. With children finishing on calls 1
        // and 3, calls 1 to 3 return false and call 4 returns true.
        result = false;
    }
    return result;
}

void CSpawnContainer::Reset() {
    for (size_t i = 0; i < m_Actions.size(); ++i) {
        ResetChild(m_Actions[i]);
        m_ActionState[i] = 1;
    }
}

void CSpawnContainer::Dispose() {
    for (const IActionPtr& ac : m_Actions) DisposeChild(ac);
    CPooledAction::Dispose();
}

void CSpawnContainer::OnRecycle() {
    m_Actions.clear();
    m_ActionState.clear();
}

// ---- repeat ----

std::shared_ptr<CRepeatContainer> CRepeatContainer::Allocate(const IActionPtr& action, int count) {
    if (IsForever(action)) {
        Platform::Log::Error("CRepeatContainer Error :dont allow allocate CRepeatForeverContainer");
        return nullptr;
    }
    if (IsRepeat(action)) {
        Platform::Log::Error("CRepeatContainer Error :dont allow allocate CRepeatContainer");
        return nullptr;
    }
    auto repeat = AllocateRecord();
    // An empty child passes both checks above and still gets a repeat, which then counts one run
    // per call.
    repeat->m_RepeatMaxCount = count;
    repeat->m_RepeatCount = 0;
    repeat->m_Action = action;
    return repeat;
}

bool CRepeatContainer::OnExecute(float deltaTime) {
    if (m_RepeatCount >= m_RepeatMaxCount) return true;
    if (!Run(m_Action, deltaTime)) return false;
    // Unlike a sequence, this reports finished in the same call as the last run. With count 2 and
    // an event child, call 1 runs it, resets it and returns false; call 2 runs it and returns
    // true.
    if (++m_RepeatCount >= m_RepeatMaxCount) return true;  // the child stays finished
    ResetChild(m_Action);
    return false;
}

void CRepeatContainer::Reset() {
    m_RepeatCount = 0;
    // The child needs this too, because the last run left it finished without a reset.
    ResetChild(m_Action);
}

void CRepeatContainer::Dispose() {
    DisposeChild(m_Action);
    // OnRecycle does nothing in this class, so the child must be released here or the pooled
    // record would keep holding it.
    m_Action = nullptr;
    CPooledAction::Dispose();
}

// ---- forever ----

std::shared_ptr<CRepeatForeverContainer> CRepeatForeverContainer::Allocate(const IActionPtr& action) {
    if (IsForever(action)) {
        Platform::Log::Error("CRepeatForeverContainer Error :dont allow allocate CRepeatForeverContainer");
        return nullptr;
    }
    if (IsRepeat(action)) {
        Platform::Log::Error("CRepeatForeverContainer Error :dont allow allocate CRepeatContainer");
        return nullptr;
    }
    auto forever = AllocateRecord();
    forever->m_Action = action;
    return forever;
}

bool CRepeatForeverContainer::OnExecute(float deltaTime) {
    // The reset comes in the call that finished the child, so its next run begins on the following
    // call.
    if (Run(m_Action, deltaTime)) ResetChild(m_Action);
    return false;
}

void CRepeatForeverContainer::Reset() {
    // Logs and leaves the child as it is; a running tween in it goes on.
    Platform::Log::Error("CRepeatForeverContainer Error : dont allow call 'Reset'");
}

void CRepeatForeverContainer::Dispose() {
    // The child pointer itself is let go in OnRecycle.
    DisposeChild(m_Action);
    CPooledAction::Dispose();
}

}  // namespace Framework
