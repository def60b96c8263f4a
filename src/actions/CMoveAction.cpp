/*
 * Fills a pooled record with a destination and, when the shared tween run starts it, launches one
 * local-position tween whose completion callback marks that run finished.
 */
#include "actions/CMoveAction.h"

#include "platform/tween/Tweens.h"

namespace Framework {

std::shared_ptr<CMoveAction> CMoveAction::Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                   const Platform::Vec3& point, float time) {
    auto action = AllocateFor(target, time);
    action->m_Vector3 = point;
    return action;
}

void CMoveAction::StartTween() {
    m_Move = Platform::TweenLocalPosition(m_Target, m_Vector3, m_Time);
    m_Move.OnComplete(CompletionCallback());
}

}  // namespace Framework
