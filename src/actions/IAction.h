// The action contract. An action is a small pooled record that does something over time or
// composes other actions; containers are the only actions handed to the action manager.
// Actions are held as std::shared_ptr, so a record its pool refuses stays valid for its holders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CDefaultPool.h"

namespace Framework {

class CActionMgr;

class IAction {
public:
    virtual ~IAction() = default;
    // Advances by one frame of t seconds; true once finished (and on every later call).
    virtual bool OnExecute(float t) = 0;
    // Back to the not-started state, so the action runs again from the beginning.
    virtual void Reset() = 0;
    // Gives the action back to its pool (a container disposes its children first).
    // The former holder must not use it afterwards.
    virtual void Dispose() = 0;

private:
    friend class CActionMgr;
    // The action manager's bookkeeping, so a stop or a membership test finds the action without a
    // search: how often it is in the running list, the index of its occurrence when it is there
    // once (kNoSlot: search), and a count of its finishes (stops requested before it are stale).
    static constexpr size_t kNoSlot = SIZE_MAX;
    uint32_t m_RunCount = 0;
    uint32_t m_RunGeneration = 0;
    size_t m_RunSlot = kNoSlot;
};

class IActionContainer : public IAction {};

using IActionPtr = std::shared_ptr<IAction>;
using IActionContainerPtr = std::shared_ptr<IActionContainer>;

// Base of a pooled action class: Allocate() takes a record from the class's default pool and
// Dispose() returns it there.
//   class CDelayAction final : public CPooledAction<CDelayAction> { ... };
//   class CSequenceContainer final : public CPooledAction<CSequenceContainer, IActionContainer> { ... };
template <class Derived, class Contract = IAction>
class CPooledAction : public Contract, public IPoolable, public std::enable_shared_from_this<Derived> {
public:
    static std::shared_ptr<Derived> AllocateRecord() { return CDefaultPool<Derived>::Instance().Allocate(); }
    void Dispose() override {
        CDefaultPool<Derived>::Instance().Recycle(this->shared_from_this());
    }
};

}  // namespace Framework
