// CRepeatForeverContainer: runs one child again and again, resetting it whenever it finishes,
// until the tree is stopped; it never reports finished and refuses Reset. Only the root of a
// tree may be one. A repeat or forever-repeat is refused as the child.
#pragma once

#include "actions/IAction.h"

namespace Framework {

class CRepeatForeverContainer final : public CPooledAction<CRepeatForeverContainer, IActionContainer> {
public:
    // Empty (nothing taken from the pool) when the child is refused.
    static std::shared_ptr<CRepeatForeverContainer> Allocate(const IActionPtr& action);

    bool OnExecute(float deltaTime) override;
    void Reset() override;
    void Dispose() override;
    void OnRecycle() override { m_Action = nullptr; }

    IActionPtr m_Action;
};

}  // namespace Framework
