/*
 * Takes a pooled fade record and, when the action first runs, starts one tween for each of the two
 * component kinds found.
 */
#include "actions/CAlphaAction.h"

#include "platform/tween/Tweens.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace Framework {

std::shared_ptr<CAlphaAction> CAlphaAction::Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                                     float alpha, float time) {
    auto action = AllocateFor(target, time);
    action->m_Alpha = alpha;
    return action;
}

void CAlphaAction::StartTween() {
    if (auto* image = m_Target->FindComponent<Platform::Image>()) {
        m_ImageAlphaAnim = Platform::TweenAlpha(image, m_Alpha, m_Time);
        m_AlphaAnim = m_ImageAlphaAnim;
    }
    if (auto* text = m_Target->FindComponent<Platform::Text>()) m_AlphaAnim = Platform::TweenAlpha(text, m_Alpha, m_Time);
    // With both components the handle is the text's by now, so the image's end alone does not
    // finish the action.
    m_AlphaAnim.OnComplete(CompletionCallback());
}

}  // namespace Framework
