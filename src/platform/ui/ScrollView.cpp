/*
 * Scrolls a content rectangle inside a view rectangle by writing the content's anchor offset. The
 * pointer handlers turn drags and wheel steps into positions, CalculateOffset measures how far a
 * position leaves an edge inside the view, and SetContentPosition writes the result on the axes
 * that may move. The late update then springs, glides or clamps the content while no drag is
 * running, samples the drag speed for the glide after release, and compares the position with the
 * last one seen to decide whether listeners are called. Setting a scroll fraction writes the
 * offset directly and is noticed by that same comparison.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/loop/Engine.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

constexpr float kStopSpeed = 1.0f;  // units per second below which a glide or a return ends

// The view's present values serve as defaults, so a key left out changes nothing.
void ReadScrollView(ScrollView& view, const ComponentSettings& s) {
    if (s.Has("content")) view.SetContent(s.Ref<UiRect>("content"));
    if (s.Has("viewport")) view.viewport = Handle<UiRect>(s.Ref<UiRect>("viewport"));
    view.horizontal = s.Bool("horizontal", view.horizontal);
    view.vertical = s.Bool("vertical", view.vertical);
    const int type = s.Int("edgeMode", static_cast<int>(view.edgeMode));
    // A number outside the enum keeps the current mode; casting it would give a mode that no
    // branch tests for.
    if (type >= 0 && type <= 2) view.edgeMode = static_cast<ScrollEdgeMode>(type);
    view.elasticity = s.Float("elasticity", view.elasticity);
    view.inertia = s.Bool("inertia", view.inertia);
    view.velocityKeptPerSecond = s.Float("velocityKeptPerSecond", view.velocityKeptPerSecond);
    view.wheelStep = s.Float("wheelStep", view.wheelStep);
}

}  // namespace

void RegisterScrollViewTypes() {
    ComponentRegistry::Register<ScrollView>("ScrollView", ReadScrollView);
}

namespace {

// A critically damped spring towards target that arrives in about smoothTime seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps an elasticity of zero from dividing by zero below; the return then takes
    // practically one frame.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // The polynomial stands in for e^-x and stays stable for long frames. With smoothTime 0.1 and
    // dt 0.016, x is 0.32 and decay about 0.726; from rest at 0 towards 100 the first step reaches
    // about 4, and velocity rises to about 465.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Both sides of the comparison are true when a rising value has passed the target, and both
    // false when a falling one has reached or passed it. Either way the result is pinned to the
    // target with zero velocity.
    if ((target - current > 0.0f) == (out > target)) {  // never overshoot the target
        out = target;
        velocity = dt > 0.0f ? (out - target) / dt : 0.0f;
    }
    return out;
}

// How far an overshoot of `over` shows while dragging: it grows ever slower towards viewSize.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0.0f) return 0.0f;
    // With viewSize 500, an overshoot of 100 shows as about 49.5 and one of 1000 as about 262; it
    // never reaches 500. The sign of the overshoot is kept.
    return (1.0f - 1.0f / (std::abs(over) * 0.55f / viewSize + 1.0f)) * viewSize * (over < 0.0f ? -1.0f : 1.0f);
}

}  // namespace

// ---- value-changed event ----

ScrollValueChangedEvent::ListenerId ScrollValueChangedEvent::AddListener(Listener listener) {
    // Ids count up and are not handed out again when a listener goes, so removing an old id finds
    // nothing instead of hitting a newer listener.
    const ListenerId id = m_NextId++;
    m_Entries.push_back(Entry{id, std::move(listener)});
    return id;
}

void ScrollValueChangedEvent::RemoveListener(ListenerId id) {
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].id != id) continue;
        // Erasing during a call would shift later entries down, and the index loop in Invoke would
        // step over one of them.
        if (m_Depth > 0) {
            m_Entries[i].fn = nullptr;
            m_HasRemoved = true;
        } else {
            m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

void ScrollValueChangedEvent::RemoveAllListeners() {
    if (m_Depth == 0) {
        m_Entries.clear();
        return;
    }
    for (Entry& e : m_Entries) e.fn = nullptr;
    m_HasRemoved = true;
}

size_t ScrollValueChangedEvent::ListenerCount() const {
    // Entries emptied during a call stay in the vector until it ends, so its size would count too
    // many.
    return static_cast<size_t>(std::count_if(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return e.fn != nullptr; }));
}

void ScrollValueChangedEvent::Invoke(Vec2 scrollFraction) {
    // By index over the entries present at the start: a listener may add (appended, not called
    // now) or remove (emptied in place, erased after the outermost call).
    const size_t count = m_Entries.size();
    ++m_Depth;
    for (size_t i = 0; i < count; ++i) {
        if (!m_Entries[i].fn) continue;
        Listener& fn = m_Entries[i].fn;
        fn(scrollFraction);
    }
    if (--m_Depth == 0 && m_HasRemoved) {
        std::erase_if(m_Entries, [](const Entry& e) { return e.fn == nullptr; });
        m_HasRemoved = false;
    }
}

// ---- scroll view ----

ScrollView::ScrollView(const ScrollView& other)
    : Component(other),
      PotentialDragReceiver(other),
      BeginDragReceiver(other),
      DragReceiver(other),
      EndDragReceiver(other),
      ScrollReceiver(other),
      viewport(other.viewport),
      horizontal(other.horizontal),
      vertical(other.vertical),
      edgeMode(other.edgeMode),
      elasticity(other.elasticity),
      inertia(other.inertia),
      velocityKeptPerSecond(other.velocityKeptPerSecond),
      wheelStep(other.wheelStep),
      m_Content(other.m_Content) {}

std::unique_ptr<Component> ScrollView::Clone() const { return std::make_unique<ScrollView>(*this); }

// The copy constructor takes both handles as they are, so a fresh clone still names its source's
// rectangles until they are passed through the map here.
void ScrollView::RemapReferences(const CloneMap& map) {
    m_Content = map.Map(m_Content);
    viewport = map.Map(viewport);
}

std::string ScrollView::TypeName() const { return "ScrollView"; }

UiRect* ScrollView::ViewRect() const {
    if (UiRect* rect = viewport.Get()) return rect;
    return Object().FindComponent<UiRect>();
}

ScrollView::Bounds ScrollView::ViewBounds() const {
    const UiRect* view = ViewRect();
    if (!view) return {};
    const Rect r = view->LocalRect();
    return Bounds{r.min, r.Max()};
}

// Gives the box that the edge tests and scroll fractions work on. It is measured afresh from the
// content's present placement, so a caller that moves the content must call again.
ScrollView::Bounds ScrollView::ContentBounds() const {
    const UiRect* rect = m_Content.Get();
    const UiRect* view = ViewRect();
    if (!rect || !view) return {};
    const Rect local = rect->LocalRect();
    const SceneObject& viewObject = view->Object();
    const SceneObject& contentObject = rect->Object();
    Bounds bounds;
    if (contentObject.Parent().Get() == &viewObject && contentObject.LocalRotation() == IdentityQuat()) {
        // The usual case, a content right under its view: its local placement is enough.
        const Vec3 scale = contentObject.LocalScale();
        const Vec2 origin(contentObject.LocalPosition());
        const Vec2 a = origin + local.min * Vec2(scale);
        const Vec2 b = origin + local.Max() * Vec2(scale);
        // A negative scale swaps the corners, so min and max are sorted again.
        bounds = Bounds{glm::min(a, b), glm::max(a, b)};
    } else {
        const Vec3 a = viewObject.InverseTransformPoint(contentObject.TransformPoint(Vec3(local.min, 0.0f)));
        const Vec3 b = viewObject.InverseTransformPoint(contentObject.TransformPoint(Vec3(local.Max(), 0.0f)));
        bounds = Bounds{glm::min(Vec2(a), Vec2(b)), glm::max(Vec2(a), Vec2(b))};
    }
    const Bounds viewBounds = ViewBounds();
    const Vec2 pivot = rect->Pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // For a view 300 wide, a content 100 wide and a pivot of 0.25, 200 is missing: the box
        // grows by 50 on the left and 150 on the right. It is then never narrower than the view,
        // which CalculateOffset relies on when it tests one edge and then the other.
        const float missing = (viewBounds.max[axis] - viewBounds.min[axis]) - (bounds.max[axis] - bounds.min[axis]);
        if (missing > 0.0f) {
            bounds.min[axis] -= missing * pivot[axis];
            bounds.max[axis] += missing * (1.0f - pivot[axis]);
        }
    }
    return bounds;
}

// The delta is counted from where the content is now, so callers pass the wanted position minus
// the current anchor offset, or zero to test the present place.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset(0.0f);
    if (edgeMode == ScrollEdgeMode::Unrestricted) return offset;
    const Bounds view = ViewBounds();
    const Bounds contentBounds = ContentBounds();
    for (int axis = 0; axis < 2; ++axis) {
        if (!Moves(axis)) continue;
        const float lo = contentBounds.min[axis] + delta[axis];
        const float hi = contentBounds.max[axis] + delta[axis];
        // With a view from 0 to 300 and a content from -100 to 400, a delta of 150 puts the low
        // edge at 50 and gives -50. The 0.001 margin stops rounding errors from keeping a settled
        // content in motion.
        if (lo > view.min[axis] + 0.001f) offset[axis] = view.min[axis] - lo;
        else if (hi < view.max[axis] - 0.001f) offset[axis] = view.max[axis] - hi;
    }
    return offset;
}

// Drags, wheel steps and the late update write through here, so a locked axis keeps its offset
// whatever they computed. An unchanged position is not written.
void ScrollView::SetContentPosition(Vec2 position) {
    UiRect* rect = m_Content.Get();
    if (!rect) return;
    Vec2 current = rect->AnchorOffset();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position != current) rect->SetAnchorOffset(position);
}

Vec2 ScrollView::ScrollFraction() const {
    const Bounds view = ViewBounds();
    const Bounds c = ContentBounds();
    Vec2 out(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        // A view from 0 to 300 over a content from -50 to 450 hides 200 units, of which 50 lie
        // below the view's low edge: the fraction is 0.25.
        const float hidden = (c.max[axis] - c.min[axis]) - (view.max[axis] - view.min[axis]);
        if (hidden > 0.0f) out[axis] = (view.min[axis] - c.min[axis]) / hidden;
    }
    return out;
}

// The axes go one after the other, and the second call measures the bounds again after the first
// has written.
void ScrollView::SetScrollFraction(Vec2 position) {
    SetScrollFractionAxis(position.x, 0);
    SetScrollFractionAxis(position.y, 1);
}

// The inverse of ScrollFraction: 0.25 with 200 hidden units puts the content's low edge 50 below
// the view's. Values outside 0 to 1 are not limited here, and an axis locked for dragging can
// still be set. NaN and infinity are refused, since they would spoil the anchor offset.
void ScrollView::SetScrollFractionAxis(float value, int axis) {
    UiRect* rect = m_Content.Get();
    if (!rect || !std::isfinite(value)) return;
    const Bounds view = ViewBounds();
    const Bounds c = ContentBounds();
    const float hidden = (c.max[axis] - c.min[axis]) - (view.max[axis] - view.min[axis]);
    const float targetMin = view.min[axis] - value * std::max(hidden, 0.0f);
    Vec2 anchored = rect->AnchorOffset();
    anchored[axis] += targetMin - c.min[axis];
    rect->SetAnchorOffset(anchored);
}

Vec2 ScrollView::LocalPointer(Vec2 screenPosition) const {
    const UiRect* view = ViewRect();
    if (!view) return screenPosition;
    return Vec2(view->Object().InverseTransformPoint(Vec3(screenPosition, 0.0f)));
}

void ScrollView::SetContent(UiRect* rect) {
    m_Content = Handle<UiRect>(rect);
    // From here on every move counts, including one written before the first frame.
    m_HasPrev = rect != nullptr;
    if (rect) m_PrevPosition = rect->AnchorOffset();
}

// Takes the present position as the starting point, so moves made while the view was disabled
// raise no event.
void ScrollView::OnEnable() {
    m_HasPrev = m_Content.IsAlive();
    if (m_HasPrev) m_PrevPosition = m_Content->AnchorOffset();
}

void ScrollView::OnDisable() {
    m_Dragging = false;
    m_Velocity = Vec2(0.0f);
}

// A press alone stops a running glide, before it is known whether a drag will follow.
void ScrollView::OnInitializePotentialDrag(PointerEvent& data) {
    if (data.button != 0) return;
    m_Velocity = Vec2(0.0f);
}

void ScrollView::OnBeginDrag(PointerEvent& data) {
    if (data.button != 0 || !IsActiveAndEnabled() || !m_Content) return;
    // From the press, not from where the drag threshold was passed: the content keeps to the finger.
    m_PointerStart = LocalPointer(data.pressPosition);
    m_ContentStart = m_Content->AnchorOffset();
    m_Dragging = true;
}

void ScrollView::OnDrag(PointerEvent& data) {
    if (!m_Dragging || data.button != 0 || !IsActiveAndEnabled() || !m_Content) return;
    // Worked out from the stored start rather than added up per event, so rubber-band corrections
    // do not accumulate and the content meets the pointer again on the way back.
    Vec2 position = m_ContentStart + (LocalPointer(data.position) - m_PointerStart);
    const Vec2 offset = CalculateOffset(position - m_Content->AnchorOffset());
    // This first puts the content exactly on the edge; an elastic view then lets part of the
    // overshoot out again. Dragged 100 too far, the offset is -100, and subtracting the rubber
    // value of about -49.5 (view size 500) leaves it 49.5 past the edge.
    position += offset;
    if (edgeMode == ScrollEdgeMode::Elastic) {
        const Bounds view = ViewBounds();
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0.0f) position[axis] -= RubberDelta(offset[axis], view.max[axis] - view.min[axis]);
    }
    SetContentPosition(position);
}

// The velocity is left as it is, for the late update to glide with.
void ScrollView::OnEndDrag(PointerEvent& data) {
    if (data.button != 0) return;
    m_Dragging = false;
}

void ScrollView::OnScroll(PointerEvent& data) {
    if (!IsActiveAndEnabled() || !m_Content) return;
    Vec2 delta(data.scrollDelta.x, -data.scrollDelta.y);
    // A wheel scrolls the one axis there is, whichever way it turns.
    if (vertical && !horizontal && std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    if (horizontal && !vertical && std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    Vec2 position = m_Content->AnchorOffset() + delta * wheelStep;
    // An elastic view is not corrected here; the late update pulls the overshoot back.
    if (edgeMode == ScrollEdgeMode::Clamped) position += CalculateOffset(position - m_Content->AnchorOffset());
    SetContentPosition(position);
}

// The order matters: the content is settled first, the drag speed is then measured against
// m_PrevPosition, and only after that is m_PrevPosition overwritten.
void ScrollView::OnLateUpdate() {
    UiRect* rect = m_Content.Get();
    if (!rect) return;
    // Unscaled time keeps scrolling alive while game time is slowed or paused.
    const float dt = Time::UnscaledDeltaTime();
    const Vec2 start = rect->AnchorOffset();
    if (!m_Dragging && dt > 0.0f) {
        const Vec2 offset = CalculateOffset(Vec2(0.0f));
        if (offset != Vec2(0.0f) || m_Velocity != Vec2(0.0f)) {
            Vec2 position = start;
            for (int axis = 0; axis < 2; ++axis) {
                // Beyond an edge the spring replaces the glide and takes over its velocity, so a
                // fling runs on a little before it turns back. This happens with inertia off as
                // well.
                if (edgeMode == ScrollEdgeMode::Elastic && offset[axis] != 0.0f) {
                    float speed = m_Velocity[axis];
                    position[axis] = SmoothDamp(start[axis], start[axis] + offset[axis], speed, elasticity, dt);
                    if (std::abs(speed) < kStopSpeed) speed = 0.0f;
                    m_Velocity[axis] = speed;
                } else if (inertia) {
                    // Raising to the power dt makes the slowdown independent of frame rate: at
                    // 0.135 and 60 frames per second, 100 units per second drops to about 96.7
                    // after one frame.
                    m_Velocity[axis] *= std::pow(velocityKeptPerSecond, dt);
                    if (std::abs(m_Velocity[axis]) < kStopSpeed) m_Velocity[axis] = 0.0f;
                    position[axis] += m_Velocity[axis] * dt;
                } else {
                    m_Velocity[axis] = 0.0f;
                }
            }
            if (edgeMode == ScrollEdgeMode::Clamped) {
                // At a clamped edge the glide ends on that axis.
                const Vec2 clamp = CalculateOffset(position - start);
                position += clamp;
                for (int axis = 0; axis < 2; ++axis)
                    if (clamp[axis] != 0.0f) m_Velocity[axis] = 0.0f;
            }
            SetContentPosition(position);
        }
    }
    if (m_Dragging && inertia && dt > 0.0f && m_HasPrev) {
        const Vec2 recent = (rect->AnchorOffset() - m_PrevPosition) / dt;
        // The weight is dt * 10, at most 1: with dt 0.02 a fifth of the new speed is mixed in, so
        // a single jerky frame does not decide the fling.
        m_Velocity = glm::mix(m_Velocity, recent, std::min(1.0f, dt * 10.0f));
    }
    const Vec2 now = rect->AnchorOffset();
    // With no earlier position known, this frame only records one and reports nothing.
    if (!m_HasPrev || now != m_PrevPosition) {
        const bool report = m_HasPrev;
        m_PrevPosition = now;  // before the listeners: a move they make is seen next frame
        m_HasPrev = true;
        if (report) onValueChanged.Invoke(ScrollFraction());
    }
}

}  // namespace Platform
