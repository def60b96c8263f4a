// The placement of a UI element inside its parent's rectangle.
//
// Anchors are fractions of the parent rectangle (0,0 bottom left, 1,1 top right); the pivot is a
// fraction of this rectangle. The anchored position is the pivot's offset from the anchor
// reference point, so it is derived from the object's local position and never stored twice:
// code that moves the transform and code that moves the anchored position see the same place.
// The size is sizeOffset plus the parent's size times the anchors' spread. Without a parent
// rectangle (a root canvas) the parent counts as a zero-size rectangle at the origin.
// When a rectangle's size changes, its children keep their anchored positions (their transforms
// follow their anchor reference points), as a layout would place them.
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Math.h"
#include "platform/scene/SceneStamp.h"

namespace Platform {

struct Rect {
    Vec2 min{0.0f};
    Vec2 size{0.0f};
    Vec2 Max() const { return min + size; }
    Vec2 Center() const { return min + size * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

class UiRect : public CloneableComponent<UiRect> {
public:
    Vec2 AnchorOffset() const;
    void SetAnchorOffset(Vec2 position);
    Vec2 SizeOffset() const { return m_SizeOffset; }
    void SetSizeOffset(Vec2 size);
    Vec2 Pivot() const { return m_Pivot; }
    // Keeps the transform (and so the pivot's place): the rectangle moves around it.
    void SetPivot(Vec2 pivot) {
        m_Pivot = pivot;
        Resized();
    }
    Vec2 AnchorMin() const { return m_AnchorMin; }
    Vec2 AnchorMax() const { return m_AnchorMax; }
    // Keeps the anchored position (the element follows its new anchor reference).
    void SetAnchors(Vec2 anchorMin, Vec2 anchorMax);
    // The lower-left and upper-right corners' offsets from their anchors; writing one moves
    // that corner only (the size and anchored position follow).
    Vec2 OffsetMin() const { return AnchorOffset() - m_SizeOffset * m_Pivot; }
    Vec2 OffsetMax() const { return AnchorOffset() + m_SizeOffset * (Vec2(1.0f) - m_Pivot); }
    void SetOffsetMin(Vec2 offset);
    void SetOffsetMax(Vec2 offset);

    // The rectangle's actual size after stretching with the parent.
    Vec2 Size() const;
    // The size and the local rectangle inside a parent of that size (for walks that carry it).
    Vec2 SizeIn(Vec2 parentSize) const { return m_SizeOffset + parentSize * (m_AnchorMax - m_AnchorMin); }
    Rect LocalRectIn(Vec2 parentSize) const {
        const Vec2 size = SizeIn(parentSize);
        return Rect{-m_Pivot * size, size};
    }
    // The rectangle in its own local space (the pivot at the origin).
    Rect LocalRect() const;
    // The rectangle's corners in world space, axis-aligned (rotation is ignored): min and max.
    Rect WorldRect() const;

    // The parent's rectangle, or nullptr at a root.
    UiRect* ParentRect() const;

    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    // Tells the scene's caches that this rectangle and those below it may have changed.
    void Resized();
    Vec2 AnchorReference() const;  // in the parent's local space
    // Moves the children after this rectangle's size changed from oldSize, so they keep their
    // anchored positions; stretched children resize and pass it on.
    void KeepChildrenAnchored(Vec2 oldSize);

    Vec2 m_SizeOffset{100.0f, 100.0f};
    Vec2 m_Pivot{0.5f, 0.5f};
    Vec2 m_AnchorMin{0.5f, 0.5f};
    Vec2 m_AnchorMax{0.5f, 0.5f};
};

}  // namespace Platform
