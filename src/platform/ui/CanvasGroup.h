// A canvas group: one alpha, interactable flag and raycast switch for a whole subtree.
// Effective values multiply (alpha) or combine (flags) with the groups above.
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/SceneStamp.h"

namespace Platform {

class CanvasGroup : public CloneableComponent<CanvasGroup> {
public:
    float Alpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool Interactable() const { return m_Interactable; }
    void SetInteractable(bool value) { m_Interactable = value; }
    bool BlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value) {
        m_BlocksRaycasts = value;
        SceneStamp::Bump();
    }

    // The product of the alphas of the enabled groups on this object and above.
    static float EffectiveAlpha(const SceneObject& object);
    // False when an enabled group on this object or above turns interaction or raycasts off.
    static bool IsInteractable(const SceneObject& object);
    static bool BlocksRaycastsAt(const SceneObject& object);

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
};

}  // namespace Platform
