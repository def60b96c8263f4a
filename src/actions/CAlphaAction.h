// CAlphaAction: fades the colour alpha of the target's image and of its text to a value over a
// time. With both, both fade and the action follows the text's fade; both handles are kept, so
// Reset and Dispose stop both fades (a fade left running would fight the next one).
// A target with neither finishes on its next step.
#pragma once

#include "actions/CTweenAction.h"

namespace Framework {

class CAlphaAction final : public CTweenAction<CAlphaAction> {
public:
    static std::shared_ptr<CAlphaAction> Allocate(const Platform::Handle<Platform::SceneObject>& target, float alpha,
                                                  float time);

    float m_Alpha = 0.0f;
    Platform::TweenHandle m_AlphaAnim;       // the fade the action follows: the text's, else the image's
    Platform::TweenHandle m_ImageAlphaAnim;  // the image's fade

protected:
    void StartTween() override;
    void KillTween() override {
        Kill(m_AlphaAnim);
        Kill(m_ImageAlphaAnim);
    }
    bool IsTweenActive() const override { return m_AlphaAnim.IsActive() || m_ImageAlphaAnim.IsActive(); }
};

}  // namespace Framework
