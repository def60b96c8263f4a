// CRotateAction: turns the target's world rotation to Euler angles in degrees (three floats,
// despite the field's name) over a time, the shortest way, with the tween engine's default ease.
#pragma once

#include "actions/CTweenAction.h"

namespace Framework {

class CRotateAction final : public CTweenAction<CRotateAction> {
public:
    static std::shared_ptr<CRotateAction> Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                       const Platform::Vec3& point, float time);

    Platform::Vec3 m_Vector2{0.0f};
    Platform::TweenHandle m_Rotate;

protected:
    void StartTween() override;
    void KillTween() override { Kill(m_Rotate); }
    bool IsTweenActive() const override { return m_Rotate.IsActive(); }
};

}  // namespace Framework
