/*
 * Supplies a raycast area that draws nothing, and hands out cached handles to its own object and
 * transform.
 */
#include "ui/CUICollider.h"

#include "platform/scene/ComponentRegistry.h"

namespace Framework {
void RegisterCUIColliderTypes() {
    // There are no settings beyond those of the base graphic.
    Platform::ComponentRegistry::Register<CUICollider>("CUICollider", [](CUICollider& c, const Platform::ComponentSettings& s) {
        Platform::Graphic::ReadGraphic(c, s);
    });
}

std::string CUICollider::TypeName() const { return "CUICollider"; }

Platform::Handle<Platform::SceneObject> CUICollider::cacheSceneObject() {
    if (!m_CacheSceneObject) m_CacheSceneObject = ObjectHandle();
    return m_CacheSceneObject;
}

Platform::Transform CUICollider::cacheTransform() {
    // The object handle inside the transform is what shows whether the cache is filled.
    if (!m_CacheTransform.object) m_CacheTransform = Platform::Transform{ObjectHandle()};
    return m_CacheTransform;
}

void CUICollider::Rebuild(Platform::CanvasUpdate) {}

}  // namespace Framework
