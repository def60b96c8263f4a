#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/loop/Input.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiRect.h"

namespace Platform {
void RegisterCanvasTypes() {
    ComponentRegistry::Register<Canvas>("Canvas", [](Canvas& c, const ComponentSettings& s) {
        c.sortingOrder = s.Int("sortingOrder", c.sortingOrder);
    });
}

namespace {

Canvas* EnabledCanvasOn(const SceneObject& object) {
    for (const auto& c : object.Components())
        if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->Enabled() && !canvas->IsDestroyPending())
            return canvas;
    return nullptr;
}

// Depth first, in hierarchy order; a root canvas's subtree is not searched further.
void CollectRoots(const SceneObject& object, std::vector<Canvas*>& out) {
    if (!object.SwitchedOn() || object.IsDestroyPending()) return;
    if (Canvas* canvas = EnabledCanvasOn(object)) {
        out.push_back(canvas);
        return;
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) CollectRoots(*child, out);
}

}  // namespace

Canvas* Canvas::Of(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent().Get())
        if (Canvas* canvas = EnabledCanvasOn(*o)) return canvas;
    return nullptr;
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (SceneObject* o = Object().Parent().Get(); o; o = o->Parent().Get())
        if (Canvas* canvas = EnabledCanvasOn(*o)) root = canvas;
    return root;
}

bool Canvas::IsRootCanvas() const {
    SceneObject* parent = Object().Parent().Get();
    return !parent || !Of(*parent);
}

float Canvas::ScaleFactor() const {
    const Canvas* root = const_cast<Canvas*>(this)->RootCanvas();
    const CanvasScaler* scaler = root->Object().FindComponent<CanvasScaler>();
    return scaler && scaler->Enabled() ? scaler->ScaleFactor() : 1.0f;
}

void Canvas::FitScreen() {
    if (!IsRootCanvas()) return;
    SceneObject& object = Object();
    UiRect* rect = object.FindComponent<UiRect>();
    if (!rect) rect = object.AddComponent<UiRect>();
    const Input& input = Input::Current();
    const Vec2 screen(static_cast<float>(input.ScreenWidth()), static_cast<float>(input.ScreenHeight()));
    float scale = ScaleFactor();
    if (!(scale > 0.0f)) scale = 1.0f;  // a zero-sized reference or screen: no scaling
    // Set only what differs, so a steady screen changes nothing.
    const Vec2 size = screen / scale;
    if (rect->SizeOffset() != size) rect->SetSizeOffset(size);
    if (rect->Pivot() != Vec2(0.5f)) rect->SetPivot(Vec2(0.5f));
    // World placement: a parent object's transform does not move an overlay.
    Vec3 position(screen * 0.5f, 0.0f);
    Vec3 scales(scale, scale, 1.0f);
    Quat rotation = IdentityQuat();
    if (const SceneObject* parent = object.Parent().Get()) {
        position = parent->InverseTransformPoint(position);
        rotation = glm::inverse(parent->Rotation());
        const Vec3 parentScale = parent->LossyScale();
        if (parentScale.x != 0.0f && parentScale.y != 0.0f && parentScale.z != 0.0f) scales /= parentScale;
    }
    if (object.LocalPosition() != position) object.SetLocalPosition(position);
    if (object.LocalScale() != scales) object.SetLocalScale(scales);
    // Stored rotations are normalised, so they are compared as orientations.
    if (std::abs(glm::dot(object.LocalRotation(), rotation)) < 1.0f - 1e-6f) object.SetLocalRotation(rotation);
}

void Canvas::RootsInDrawOrder(std::vector<Canvas*>& out) {
    out.clear();
    for (const auto& root : Scene::Current().Roots()) CollectRoots(*root, out);
    // A stable insertion sort: a handful of root canvases, and (unlike std::stable_sort) no
    // temporary buffer, so a steady frame allocates nothing.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j - 1]->sortingOrder > out[j]->sortingOrder; --j) std::swap(out[j - 1], out[j]);
}

void Canvas::OnEnable() {
    EventSystem::Current();  // pointers reach every canvas from its first frame on
    if (Object().FindComponent<UiRect>()) FitScreen();
}

std::string Canvas::TypeName() const { return "Canvas"; }

}  // namespace Platform
