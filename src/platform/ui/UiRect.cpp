/*
 * Nothing derived is cached here: sizes come from walking up the parent rectangles, and the
 * anchored position is the object's local position minus a reference point inside the parent.
 * Because of that, a setter must read the old size or anchored position before it writes its
 * fields. A size change is then passed down by KeepChildrenAnchored, which moves the children's
 * transforms. SetAnchors and SetSizeOffset only store their values while the component has no
 * object, since there is no transform to correct yet.
 */
#include "platform/ui/UiRect.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

// A key missing from the settings falls back to the rectangle's current value, so partial data
// keeps the rest.
void ReadUiRect(UiRect& rect, const ComponentSettings& s) {
    rect.SetAnchors(s.Vector2("anchorMin", rect.AnchorMin()), s.Vector2("anchorMax", rect.AnchorMax()));
    rect.SetSizeOffset(s.Vector2("sizeOffset", rect.SizeOffset()));
    rect.SetPivot(s.Vector2("pivot", rect.Pivot()));
    // Read last: it depends on the anchors, the pivot and the parent, read before (parents first).
    if (s.Has("anchorOffset")) rect.SetAnchorOffset(s.Vector2("anchorOffset"));
}

}  // namespace

void RegisterUiRectTypes() {
    ComponentRegistry::Register<UiRect>("UiRect", ReadUiRect);
}

// Looks at the direct parent only: an object without a UiRect in between ends the chain, and the
// rectangle then counts as a root.
UiRect* UiRect::ParentRect() const {
    Handle<SceneObject> parent = Object().Parent();
    return parent ? parent->FindComponent<UiRect>() : nullptr;
}

// With spread anchors the pivot picks the point between them. In a 200x100 parent with a centred
// pivot, area.min is (-100,-50), so both anchors at (1,1) give (100,50), and anchors (0,0) to
// (1,1) with pivot 0.5 give (0,0).
Vec2 UiRect::AnchorReference() const {
    const UiRect* parent = ParentRect();
    if (!parent) return Vec2(0.0f);
    const Rect area = parent->LocalRect();
    const Vec2 anchor = m_AnchorMin + (m_AnchorMax - m_AnchorMin) * m_Pivot;
    return area.min + area.size * anchor;
}

Vec2 UiRect::AnchorOffset() const { return Vec2(Object().LocalPosition()) - AnchorReference(); }

void UiRect::SetAnchorOffset(Vec2 position) {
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
    Resized();
    // Both values must be taken under the old anchors; SetAnchorOffset below then applies the same
    // offset to the new reference point.
    const Vec2 anchored = AnchorOffset();
    const Vec2 oldSize = Size();
    m_AnchorMin = anchorMin;
    m_AnchorMax = anchorMax;
    SetAnchorOffset(anchored);
    if (Size() != oldSize) KeepChildrenAnchored(oldSize);
}

void UiRect::Resized() {
    if (SceneObject* object = ObjectHandle().Get())
        SceneStamp::Touch(*object, SceneStamp::Change::Resized);
    else
        SceneStamp::Bump();
}

void UiRect::SetSizeOffset(Vec2 size) {
    if (size == m_SizeOffset) return;
    Resized();
    if (!ObjectHandle()) {
        m_SizeOffset = size;
        return;
    }
    const Vec2 oldSize = Size();
    m_SizeOffset = size;
    KeepChildrenAnchored(oldSize);
}

void UiRect::KeepChildrenAnchored(Vec2 oldSize) {
    const Vec2 newSize = Size();
    const SceneObject& object = Object();
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject* child = object.Child(i).Get();
        UiRect* rect = child ? child->FindComponent<UiRect>() : nullptr;
        if (!rect) continue;
        // The child's anchor reference is (anchor - pivot) * size in this rectangle's space.
        const Vec2 spread = rect->m_AnchorMax - rect->m_AnchorMin;
        const Vec2 anchor = rect->m_AnchorMin + spread * rect->m_Pivot;
        // If the width grows from 100 to 140 around a pivot of 0.5, a child anchored at 1 moves by
        // 40 * 0.5 = 20, as the right edge does.
        const Vec2 shift = (newSize - oldSize) * (anchor - m_Pivot);
        // The child's Size() would already use the new parent size, so its old size is worked out
        // from oldSize. A child with no spread has a fixed size, and the descent stops there.
        const Vec2 childOldSize = rect->m_SizeOffset + oldSize * spread;
        if (shift != Vec2(0.0f)) child->SetLocalPosition(child->LocalPosition() + Vec3(shift, 0.0f));
        if (spread != Vec2(0.0f)) rect->KeepChildrenAnchored(childOldSize);
    }
}

// The opposite corner is read first because SetSizeOffset changes what it is computed from. With
// pivot 0.5 and corners 10 and 110, writing 30 gives size 80 and position 30 + 40 = 70, so the
// upper corner stays at 70 + 40 = 110.
void UiRect::SetOffsetMin(Vec2 offset) {
    const Vec2 max = OffsetMax();
    SetSizeOffset(max - offset);
    SetAnchorOffset(offset + m_SizeOffset * m_Pivot);
}

void UiRect::SetOffsetMax(Vec2 offset) {
    const Vec2 min = OffsetMin();
    SetSizeOffset(offset - min);
    SetAnchorOffset(min + m_SizeOffset * m_Pivot);
}

Vec2 UiRect::Size() const {
    const UiRect* parent = ParentRect();
    const Vec2 parentSize = parent ? parent->Size() : Vec2(0.0f);
    return m_SizeOffset + parentSize * (m_AnchorMax - m_AnchorMin);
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
    // A negative scale can swap the two corners, so they are sorted to keep the size from going
    // negative.
    const Vec2 lo = glm::min(Vec2(a), Vec2(b));
    const Vec2 hi = glm::max(Vec2(a), Vec2(b));
    return Rect{lo, hi - lo};
}

std::string UiRect::TypeName() const { return "UiRect"; }

}  // namespace Platform
