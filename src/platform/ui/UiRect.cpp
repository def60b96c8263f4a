#include "platform/ui/UiRect.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

void ReadUiRect(UiRect& rect, const ComponentSettings& s) {
    rect.SetAnchors(s.Vector2("anchorMin", rect.AnchorMin()), s.Vector2("anchorMax", rect.AnchorMax()));
    rect.SetSizeDelta(s.Vector2("sizeDelta", rect.SizeDelta()));
    rect.SetPivot(s.Vector2("pivot", rect.Pivot()));
    // Read last: it depends on the anchors, the pivot and the parent, read before (parents first).
    if (s.Has("anchoredPosition")) rect.SetAnchoredPosition(s.Vector2("anchoredPosition"));
}

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Register<UiRect>("UiRect", ReadUiRect);
    return true;
}();

}  // namespace

UiRect* UiRect::ParentRect() const {
    Handle<SceneObject> parent = Object().Parent();
    return parent ? parent->GetComponent<UiRect>() : nullptr;
}

Vec2 UiRect::AnchorReference() const {
    const UiRect* parent = ParentRect();
    if (!parent) return Vec2(0.0f);
    const Rect area = parent->LocalRect();
    const Vec2 anchor = m_AnchorMin + (m_AnchorMax - m_AnchorMin) * m_Pivot;
    return area.min + area.size * anchor;
}

Vec2 UiRect::AnchoredPosition() const { return Vec2(Object().LocalPosition()) - AnchorReference(); }

void UiRect::SetAnchoredPosition(Vec2 position) {
    SceneObject& object = Object();
    const Vec2 local = AnchorReference() + position;
    object.SetLocalPosition(Vec3(local, object.LocalPosition().z));
}

void UiRect::SetAnchors(Vec2 anchorMin, Vec2 anchorMax) {
    if (!ObjectHandle()) {
        m_AnchorMin = anchorMin;
        m_AnchorMax = anchorMax;
        return;
    }
    const Vec2 anchored = AnchoredPosition();
    m_AnchorMin = anchorMin;
    m_AnchorMax = anchorMax;
    SetAnchoredPosition(anchored);
}

Vec2 UiRect::Size() const {
    const UiRect* parent = ParentRect();
    const Vec2 parentSize = parent ? parent->Size() : Vec2(0.0f);
    return m_SizeDelta + parentSize * (m_AnchorMax - m_AnchorMin);
}

Rect UiRect::LocalRect() const {
    const Vec2 size = Size();
    return Rect{-m_Pivot * size, size};
}

Rect UiRect::WorldRect() const {
    const Rect local = LocalRect();
    const SceneObject& object = Object();
    const Vec3 a = object.TransformPoint(Vec3(local.min, 0.0f));
    const Vec3 b = object.TransformPoint(Vec3(local.Max(), 0.0f));
    const Vec2 lo = glm::min(Vec2(a), Vec2(b));
    const Vec2 hi = glm::max(Vec2(a), Vec2(b));
    return Rect{lo, hi - lo};
}

std::string UiRect::TypeName() const { return "UiRect"; }

}  // namespace Platform
