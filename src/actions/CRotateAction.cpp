/*
 * Fills a pooled record with target angles and, when the shared tween run starts it, launches one
 * rotation tween whose completion callback marks that run finished.
 */
#include "actions/CRotateAction.h"

#include "platform/tween/Tweens.h"

namespace Framework {

std::shared_ptr<CRotateAction> CRotateAction::Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                   const Platform::Vec3& point, float time) {
    auto action = AllocateFor(target, time);
    action->m_Vector2 = point;
    return action;
}

void CRotateAction::StartTween() {
    m_Rotate = Platform::TweenRotation(m_Target, m_Vector2, m_Time);
    m_Rotate.OnComplete(CompletionCallback());
}

}  // namespace Framework
