// CSpawnContainer: runs its children side by side; it reports finished on the first call in
// which none of them is still running (the call after the last one finished). An empty child
// counts as finished. It owns its children. A forever-repeat is refused as a child.
#pragma once

#include <vector>

#include "actions/IAction.h"

namespace Framework {

class CSpawnContainer final : public CPooledAction<CSpawnContainer, IActionContainer> {
public:
    static std::shared_ptr<CSpawnContainer> Allocate() { return AllocateRecord(); }
    std::shared_ptr<CSpawnContainer> Append(const IActionPtr& ac);

    bool OnExecute(float deltaTime) override;
    void Reset() override;
    void Dispose() override;
    void OnRecycle() override;

    std::vector<IActionPtr> m_Actions;
    std::vector<int> m_ActionState;  // per child: 1 still running, 0 finished
};

}  // namespace Framework
