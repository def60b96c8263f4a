// CSequenceContainer: runs its children one after another, at most one per call; the next child
// starts on the following call, and the sequence reports finished on the call after its last
// child finished. An empty child counts as finished. It owns its children: Dispose gives them
// back first. A forever-repeat is refused as a child.
#pragma once

#include <vector>

#include "actions/IAction.h"

namespace Framework {

class CSequenceContainer final : public CPooledAction<CSequenceContainer, IActionContainer> {
public:
    static std::shared_ptr<CSequenceContainer> Allocate() { return AllocateRecord(); }
    // Adds ac at the end; returns this sequence, for chaining.
    std::shared_ptr<CSequenceContainer> Append(const IActionPtr& ac);

    bool OnExecute(float deltaTime) override;
    void Reset() override;
    void Dispose() override;
    void OnRecycle() override;

    std::vector<IActionPtr> m_Actions;
    int m_Index = 0;
};

}  // namespace Framework
