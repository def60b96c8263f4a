// CDelayAction: waits until the summed frame times reach the delay (0 or less: the first call).
#pragma once

#include "actions/IAction.h"

namespace Framework {

class CDelayAction final : public CPooledAction<CDelayAction> {
public:
    static std::shared_ptr<CDelayAction> Allocate(float delayTime) {
        auto action = AllocateRecord();
        action->m_DelayTime = delayTime;
        action->m_Timer = 0.0f;
        return action;
    }

    bool OnExecute(float t) override {
        m_Timer += t;
        return m_DelayTime <= m_Timer;
    }
    void Reset() override { m_Timer = 0.0f; }
    void OnRecycle() override {
        m_DelayTime = 0.0f;
        m_Timer = 0.0f;
    }

    float m_DelayTime = 0.0f;
    float m_Timer = 0.0f;
};

}  // namespace Framework
