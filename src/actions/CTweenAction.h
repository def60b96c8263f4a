// Shared run of the leaf actions that animate through a tween (move, rotate, scale, fade).
//
// The first OnExecute starts the tween(s); the action reports finished on a later call, once
// the tween's completion callback has run. A tween that stops without completing (its target
// destroyed, or killed from elsewhere) also finishes the action, so a tree never waits for ever;
// a target already gone at the first call finishes it at once.
//
// The completion callback holds only a weak reference and the number of the run it belongs to:
// after Reset, Dispose, or the record being dropped or handed to a new owner, a late callback
// reaches nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "actions/IAction.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/TweenHandle.h"

namespace Framework {

template <class Derived>
class CTweenAction : public CPooledAction<Derived> {
public:
    bool OnExecute(float /*t: tweens run on their own clock*/) override {
        if (m_IsStart) {
            if (!m_IsComplete && !IsTweenActive()) m_IsComplete = true;
            return m_IsComplete;
        }
        m_IsStart = true;
        if (!m_Target) return m_IsComplete = true;
        ++m_Run;
        StartTween();
        return m_IsComplete;
    }

    void Reset() override {
        KillTween();
        ++m_Run;
        m_IsComplete = false;
        m_IsStart = false;
    }

    void OnRecycle() override {
        m_Target = nullptr;
        KillTween();
        ++m_Run;
    }

    Platform::Handle<Platform::SceneObject> m_Target;
    float m_Time = 0.0f;
    bool m_IsComplete = false;
    bool m_IsStart = false;

protected:
    // Starts the tween(s) on m_Target and keeps their handles.
    virtual void StartTween() = 0;
    // Kills the held tween(s) without completing and empties the handles.
    virtual void KillTween() = 0;
    virtual bool IsTweenActive() const = 0;

    static std::shared_ptr<Derived> AllocateFor(const Platform::Handle<Platform::SceneObject>& target, float time) {
        std::shared_ptr<Derived> action = CPooledAction<Derived>::AllocateRecord();
        action->m_Target = target;
        action->m_Time = time;
        action->m_IsComplete = false;
        action->m_IsStart = false;
        return action;
    }

    std::function<void()> CompletionCallback() {
        std::weak_ptr<Derived> self = this->weak_from_this();
        return [self, run = m_Run] {
            if (auto action = self.lock(); action && action->m_Run == run) action->m_IsComplete = true;
        };
    }

    static void Kill(Platform::TweenHandle& handle) {
        handle.Kill();
        handle = {};
    }

private:
    uint32_t m_Run = 0;  // which start a completion callback belongs to
};

}  // namespace Framework
