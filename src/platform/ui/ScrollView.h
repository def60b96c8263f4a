// A scroll view: drags a content rectangle inside a view rectangle, horizontally, vertically or
// both, with inertia after a release and one of three movement types at the edges.
//
// Positions are the content's anchored position in the view's space. A drag moves the content by
// the pointer's movement since its press, converted into the view's space (UI world space is
// screen pixels). While dragging, the velocity follows the content's recent speed (an average
// that weighs the last tenth of a second most), so a release keeps it for the glide.
//
// Every frame (after tweens, in the after-all-updates step) the view settles the content: an
// elastic view springs back over `elasticity` seconds, inertia slows the velocity by
// velocityKeptPerSecond^dt and stops it below 1 unit/s, a clamped view never lets the content's edge
// inside the view. Then, when the content has moved since the last frame by any means (drag,
// inertia, elastic return, a position written by code or by a tween), the value-changed event is
// raised once with the normalised position. A listener may move the content again: that move is
// reported the next frame, never lost.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Math.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace Platform {

enum class ScrollEdgeMode : uint8_t {
    Unrestricted = 0,  // the content goes as far as it is dragged or flung
    Elastic = 1,       // it may overshoot the edges and springs back
    Clamped = 2,       // its edges never come inside the view
};

// Listeners of the content's movement. They may add and remove listeners while being called:
// one added is called from the next change, one removed is not called again.
class ScrollValueChangedEvent {
public:
    using Listener = std::function<void(Vec2 scrollFraction)>;
    using ListenerId = uint64_t;

    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);
    void RemoveAllListeners();
    size_t ListenerCount() const;
    void Invoke(Vec2 scrollFraction);

private:
    struct Entry {
        ListenerId id;
        Listener fn;  // empty once removed
    };
    std::vector<Entry> m_Entries;
    ListenerId m_NextId = 1;
    int m_Depth = 0;
    bool m_HasRemoved = false;
};

class ScrollView : public Component,
                   public PotentialDragReceiver,
                   public BeginDragReceiver,
                   public DragReceiver,
                   public EndDragReceiver,
                   public ScrollReceiver {
public:
    ScrollView() = default;
    ScrollView(const ScrollView& other);  // settings only: no listeners, no motion

    // ---- settings ----
    Handle<UiRect> viewport;  // null: this object's own rectangle
    bool horizontal = true;
    bool vertical = true;
    ScrollEdgeMode edgeMode = ScrollEdgeMode::Elastic;
    float elasticity = 0.1f;         // seconds an elastic return takes (about)
    bool inertia = true;
    // Fraction of the velocity left after one second of gliding: 0.135 keeps a fling going for
    // about a second (its speed falls by e every half second).
    float velocityKeptPerSecond = 0.135f;
    float wheelStep = 1.0f;  // content units per wheel step

    ScrollValueChangedEvent onValueChanged;

    // The scrolled rectangle; its position now is where the next change is measured from.
    UiRect* Content() const { return m_Content.Get(); }
    void SetContent(UiRect* content);

    // ---- state ----
    Vec2 Velocity() const { return m_Velocity; }
    void SetVelocity(Vec2 velocity) { m_Velocity = velocity; }
    void StopMovement() { m_Velocity = Vec2(0.0f); }
    bool IsDragging() const { return m_Dragging; }

    // 0 puts the content's left (bottom) edge at the view's, 1 its right (top) edge at the
    // view's; 0 when the content is not larger than the view along that axis.
    Vec2 ScrollFraction() const;
    void SetScrollFraction(Vec2 position);
    float HorizontalScrollFraction() const { return ScrollFraction().x; }
    float VerticalScrollFraction() const { return ScrollFraction().y; }
    void SetHorizontalScrollFraction(float value) { SetScrollFractionAxis(value, 0); }
    void SetVerticalScrollFraction(float value) { SetScrollFractionAxis(value, 1); }

    UiRect* ViewRect() const;

    // ---- pointer events (from the event system) ----
    void OnInitializePotentialDrag(PointerEvent& data) override;
    void OnBeginDrag(PointerEvent& data) override;
    void OnDrag(PointerEvent& data) override;
    void OnEndDrag(PointerEvent& data) override;
    void OnScroll(PointerEvent& data) override;

    std::unique_ptr<Component> Clone() const override;
    void RemapReferences(const CloneMap& map) override;
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;

private:
    struct Bounds {
        Vec2 min{0.0f};
        Vec2 max{0.0f};
    };
    // The content's rectangle in the view's space; one smaller than the view is widened to the
    // view's size about its pivot, so it rests where its pivot says.
    Bounds ContentBounds() const;
    Bounds ViewBounds() const;
    // How far the content, moved by delta, must go back to have no edge inside the view.
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentPosition(Vec2 position);
    void SetScrollFractionAxis(float value, int axis);
    Vec2 LocalPointer(Vec2 screenPosition) const;
    bool Moves(int axis) const { return axis == 0 ? horizontal : vertical; }

    Handle<UiRect> m_Content;
    Vec2 m_Velocity{0.0f};
    bool m_Dragging = false;
    Vec2 m_PointerStart{0.0f};
    Vec2 m_ContentStart{0.0f};
    Vec2 m_PrevPosition{0.0f};
    bool m_HasPrev = false;
};

}  // namespace Platform
