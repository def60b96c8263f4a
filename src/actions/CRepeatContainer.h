// CRepeatContainer: runs one child a fixed number of times, resetting it between runs; the next
// run starts on the following call. A count of 0 or less finishes at the first call without
// running the child. A repeat or forever-repeat is refused as the child. An empty child counts
// as finished on every run.
#pragma once

#include "actions/IAction.h"

namespace Framework {

class CRepeatContainer final : public CPooledAction<CRepeatContainer, IActionContainer> {
public:
    // Empty (nothing taken from the pool) when the child is refused.
    static std::shared_ptr<CRepeatContainer> Allocate(const IActionPtr& action, int count);

    bool OnExecute(float deltaTime) override;
    void Reset() override;
    void Dispose() override;
    void OnRecycle() override {}

    IActionPtr m_Action;
    int m_RepeatMaxCount = 0;
    int m_RepeatCount = 0;
};

}  // namespace Framework
