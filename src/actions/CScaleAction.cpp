/*
 * Fills a pooled record with a target scale and, when the shared tween run starts it, launches one
 * local-scale tween whose completion callback marks that run finished.
 */
#include "actions/CScaleAction.h"

#include "platform/tween/Tweens.h"

namespace Framework {

std::shared_ptr<CScaleAction> CScaleAction::Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                   const Platform::Vec3& point, float time) {
    auto action = AllocateFor(target, time);
    action->m_Vector3 = point;
    return action;
}

void CScaleAction::StartTween() {
    m_Scale = Platform::TweenLocalScale(m_Target, m_Vector3, m_Time);
    m_Scale.OnComplete(CompletionCallback());
}

}  // namespace Framework
