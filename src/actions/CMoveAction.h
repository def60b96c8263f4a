// CMoveAction: moves the target's transform, in local coordinates, to a point over a time,
// with the tween engine's default ease (no snapping).
#pragma once

#include "actions/CTweenAction.h"

namespace Framework {

class CMoveAction final : public CTweenAction<CMoveAction> {
public:
    static std::shared_ptr<CMoveAction> Allocate(const Platform::Handle<Platform::SceneObject>& target,
                                       const Platform::Vec3& point, float time);

    Platform::Vec3 m_Vector3{0.0f};
    Platform::TweenHandle m_Move;

protected:
    void StartTween() override;
    void KillTween() override { Kill(m_Move); }
    bool IsTweenActive() const override { return m_Move.IsActive(); }
};

}  // namespace Framework
