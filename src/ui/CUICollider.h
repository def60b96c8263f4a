// An invisible hit area: a graphic that never builds a mesh, so it draws nothing, yet the event
// system's raycast treats it like any other raycast target. CUIButton's object carries one.
#pragma once

#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Graphic.h"

namespace Framework {

class CUICollider : public Platform::Graphic {
public:
    CUICollider() : Platform::Graphic(false) {}
    CUICollider(const CUICollider& other) : Platform::Graphic(other) {}  // settings; no caches

    // Filled on first use, and again once the cached object no longer exists.
    Platform::Handle<Platform::SceneObject> cacheSceneObject();
    Platform::Transform cacheTransform();

    // The canvas's rebuild step of the graphic: nothing to build, no mesh, no material.
    void Rebuild(Platform::CanvasUpdate update) override;

    std::unique_ptr<Platform::Component> Clone() const override { return std::make_unique<CUICollider>(*this); }
    std::string TypeName() const override;

private:
    Platform::Handle<Platform::SceneObject> m_CacheSceneObject;
    Platform::Transform m_CacheTransform;
};

}  // namespace Framework
