// CEventAction: calls its callback on every execution and is finished at once.
#pragma once

#include <functional>

#include "actions/IAction.h"

namespace Framework {

class CEventAction final : public CPooledAction<CEventAction> {
public:
    static std::shared_ptr<CEventAction> Allocate(std::function<void()> callback) {
        auto action = AllocateRecord();
        action->m_Event = std::move(callback);
        return action;
    }

    bool OnExecute(float) override {
        if (m_Event) m_Event();
        return true;
    }
    void Reset() override {}
    void OnRecycle() override { m_Event = nullptr; }

    std::function<void()> m_Event;
};

}  // namespace Framework
