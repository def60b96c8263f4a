// CScaleAction: scales the target's transform (local scale) to a point over a time, with the
// tween engine's default ease.
#pragma once

#include "actions/CTweenAction.h"

namespace Framework {

class CScaleAction final : public CTweenAction<CScaleAction> {
public:
    static std::shared_ptr<CScaleAction> Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                       const Platform::Vec3& point, float time);

    Platform::Vec3 m_Vector3{0.0f};
    Platform::TweenHandle m_Scale;

protected:
    void StartTween() override;
    void KillTween() override { Kill(m_Scale); }
    bool IsTweenActive() const override { return m_Scale.IsActive(); }
};

}  // namespace Framework
