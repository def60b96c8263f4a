/*
 * Feeds each frame's touches, or else the mouse, through ProcessPointer, then releases touches
 * that are no longer reported. A PointerState lasts between frames, which lets a release find its
 * press, its drag and the objects it hovered; a finger's entry goes when it lifts, the mouse's
 * stays. Handlers run in the middle of all this and may change or destroy UI, so the state refers
 * to objects by handle, and the raycaster is refreshed before each pointer's raycast.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/loop/Input.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventDispatch.h"

namespace Platform {

using namespace EventDispatch;

EventSystem::EventSystem(Engine& engine) {
    Input::Current();  // its hook sets the frame's input first
    engine.AddPhaseHook(FramePhase::Input, [this] { Process(); });
    m_Pointers.reserve(11);
    m_PointersOverUi.reserve(11);
}

EventSystem& EventSystem::Current() { return Engine::Current().Service<EventSystem>(); }

bool EventSystem::IsPointerOverUi(int pointerId) const {
    return std::find(m_PointersOverUi.begin(), m_PointersOverUi.end(), pointerId) != m_PointersOverUi.end();
}

void EventSystem::SetPointerOverUi(int pointerId, bool over) {
    const bool now = IsPointerOverUi(pointerId);
    if (over && !now) m_PointersOverUi.push_back(pointerId);
    if (!over && now) std::erase(m_PointersOverUi, pointerId);
}

void EventSystem::SetSelectedObject(Handle<SceneObject> object) {
    // The flag refuses changes asked for by the select and deselect handlers below, which could
    // otherwise recurse.
    if (m_SelectionChanging || object == m_Selected) return;
    m_SelectionChanging = true;
    PointerEvent data;
    // Deselect goes out while the old object is still the selected one, and select once the new
    // one is, so a handler that reads SelectedObject finds the object being notified.
    Send<DeselectReceiver>(m_Selected.Get(), data, &DeselectReceiver::OnDeselect);
    m_Selected = object;
    Send<SelectReceiver>(m_Selected.Get(), data, &SelectReceiver::OnSelect);
    m_SelectionChanging = false;
}

void EventSystem::Submit() {
    PointerEvent data;
    Send<SubmitReceiver>(m_Selected.Get(), data, &SubmitReceiver::OnSubmit);
}

// The result points into the pointer list, so it must not be kept once pointers are added or
// removed.
const PointerEvent* EventSystem::Pointer(int pointerId) const {
    for (const PointerState& p : m_Pointers)
        if (p.data.pointerId == pointerId) return &p.data;
    return nullptr;
}

SceneObject* EventSystem::RaycastAt(Vec2 screenPoint) {
    m_Raycaster.Refresh();
    return m_Raycaster.Raycast(screenPoint);
}

namespace {

SceneObject* FindActiveRect(SceneObject& object, const std::string& name) {
    // An object that is switched off hides its whole subtree from the search.
    if (!object.SwitchedOn()) return nullptr;
    if (object.Name() == name && object.FindComponent<UiRect>()) return &object;
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get())
            if (SceneObject* found = FindActiveRect(*child, name)) return found;
    return nullptr;
}

}  // namespace

bool EventSystem::FindClickPoint(const std::string& name, float& x, float& y) {
    Current().m_Raycaster.Refresh();  // canvases fitted to the screen as the press will see them
    for (const auto& root : Scene::Current().Roots()) {
        if (SceneObject* found = FindActiveRect(*root, name)) {
            const Vec2 centre = found->FindComponent<UiRect>()->WorldRect().Center();
            x = centre.x;
            y = centre.y;
            return true;
        }
    }
    return false;
}

// ---- the frame ----

void EventSystem::Process() {
    m_Raycaster.Refresh();
    // The list is rebuilt by ProcessPointer, so an id set through SetPointerOverUi lasts only
    // until here.
    m_PointersOverUi.clear();
    for (PointerState& p : m_Pointers) p.seen = false;
    const Input& input = Input::Current();
    if (input.TouchCount() > 0)
        ProcessTouches();
    else if (input.MousePresent())
        ProcessMouse();
    // Touches that vanished without ending (a replaced touch list) are released where they were.
    for (size_t i = 0; i < m_Pointers.size();) {
        PointerState& p = m_Pointers[i];
        // The mouse is not processed while fingers touch, so being unseen does not mean that it
        // was released.
        if (p.seen || p.data.pointerId == kMousePointer) {
            ++i;
            continue;
        }
        // Without a hit there is an up and, if dragging, an end of drag, but no click or drop.
        Release(p, nullptr);
        EnterAndExit(p, nullptr);
        // The next entry moves into this index, so i stays put.
        m_Pointers.erase(m_Pointers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Comes last, so a press in this frame has already changed the selection.
    if (input.GetSubmitDown()) Submit();
}

// The reference holds only until the list next grows or shrinks.
EventSystem::PointerState& EventSystem::State(int pointerId, bool& created) {
    created = false;
    for (PointerState& p : m_Pointers)
        if (p.data.pointerId == pointerId) return p;
    created = true;
    PointerState& p = m_Pointers.emplace_back();
    p.data.pointerId = pointerId;
    p.hovered.reserve(16);
    return p;
}

void EventSystem::RemoveState(int pointerId) {
    std::erase_if(m_Pointers, [&](const PointerState& p) { return p.data.pointerId == pointerId; });
}

void EventSystem::ProcessMouse() {
    const Input& input = Input::Current();
    bool created = false;
    PointerState& p = State(kMousePointer, created);
    const Vec2 position(input.MouseX(), input.MouseY());
    // A new pointer has no earlier position; without this its first delta would be measured from
    // the default one.
    if (created) p.data.position = position;
    p.data.scrollDelta = Vec2(input.ScrollX(), input.ScrollY());
    ProcessPointer(p, position, input.GetMouseButtonDown(0), input.GetMouseButtonUp(0));
}

void EventSystem::ProcessTouches() {
    const std::vector<Touch>& touches = Input::Current().Touches();
    for (size_t i = 0; i < touches.size(); ++i) {
        const Touch touch = touches[i];  // a handler may change the list
        bool created = false;
        PointerState& p = State(touch.fingerId, created);
        const Vec2 position(touch.x, touch.y);
        if (created) p.data.position = position;
        const bool ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        // A touch first seen after it began (or one that began and ended within a frame) presses now.
        const bool pressed = touch.phase == TouchPhase::Began || (created && !p.held);
        const int id = touch.fingerId;
        ProcessPointer(p, position, pressed, ended);
        if (ended) {
            EnterAndExit(p, nullptr);  // a lifted finger is over nothing
            RemoveState(id);
        }
    }
}

void EventSystem::ProcessPointer(PointerState& p, Vec2 position, bool pressed, bool released) {
    PointerEvent& d = p.data;
    const int id = d.pointerId;
    // Taken before the position is overwritten: moving from (100, 50) to (112, 50) gives (12, 0).
    d.delta = position - d.position;
    d.position = position;
    p.seen = true;
    m_Raycaster.Refresh();  // the handlers of an earlier pointer may have changed the UI
    SceneObject* hit = m_Raycaster.Raycast(position);
    // Recorded before any handler of this pointer runs, so they can already ask IsPointerOverUi
    // about it.
    if (hit) m_PointersOverUi.push_back(id);
    // Enter, down or drag handlers may destroy the hit object; reading the handle again for each
    // step then yields null.
    const Handle<SceneObject> hitHandle(hit);
    EnterAndExit(p, hit);
    if (pressed) Press(p, hitHandle.Get());
    if (p.held) Drag(p);
    if (released) Release(p, hitHandle.Get());
    if (d.scrollDelta != Vec2(0.0f)) Scroll(p, hitHandle.Get());
}

void EventSystem::Press(PointerState& p, SceneObject* hit) {
    PointerEvent& d = p.data;
    const Handle<SceneObject> hitHandle(hit);
    d.eligibleForClick = true;
    // A zero delta also makes Drag return at once in the frame of the press.
    d.delta = Vec2(0.0f);
    d.dragging = false;
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.button = 0;
    p.held = true;
    // Pressing outside the selected object (and its selectable parents) deselects it; a
    // selectable pressed selects itself in its own down handler.
    if (Handle<SceneObject>(ReceiverOf<SelectReceiver>(hit)) != m_Selected) SetSelectedObject(nullptr);
    Handle<SceneObject> pressed = SendToNearest<PointerDownReceiver>(hitHandle.Get(), d, &PointerDownReceiver::OnPointerDown);
    // With no down handler on the way up, the nearest click handler takes the press, so an object
    // that only handles clicks still gets them.
    if (!pressed) pressed = Handle<SceneObject>(ReceiverOf<PointerClickReceiver>(hitHandle.Get()));
    const double now = Engine::Current().Time().unscaledTime;
    // The gap is measured from the preceding press: presses of one object at 1.0, 1.2 and 1.6 s
    // count 1, 2, 1.
    if (pressed && pressed == p.lastPress && now - d.clickTime < kMultiClickSeconds)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;
    // Set after the down handlers have run, so OnPointerDown does not see the new pointerPress,
    // clickCount or clickTime yet.
    d.pointerPress = pressed;
    d.rawPointerPress = hitHandle;
    // Looked up apart from the press, so a button inside a draggable list can take the press while
    // the list takes the drag.
    d.pointerDrag = Handle<SceneObject>(ReceiverOf<DragReceiver>(hitHandle.Get()));
    // The receiver may clear useDragThreshold here to have its drag begin at the first movement;
    // each press sets it again.
    if (d.pointerDrag)
        Send<PotentialDragReceiver>(d.pointerDrag.Get(), d, &PotentialDragReceiver::OnInitializePotentialDrag);
}

void EventSystem::Release(PointerState& p, SceneObject* hit) {
    PointerEvent& d = p.data;
    if (!p.held) return;
    p.held = false;
    const Handle<SceneObject> hitHandle(hit);
    const Handle<SceneObject> pressed = d.pointerPress;
    Send<PointerUpReceiver>(pressed.Get(), d, &PointerUpReceiver::OnPointerUp);
    // The hit may be a child of the pressed object, so its nearest click handler is what has to
    // match.
    const Handle<SceneObject> clickHandler(ReceiverOf<PointerClickReceiver>(hitHandle.Get()));
    if (pressed && pressed == clickHandler && d.eligibleForClick)
        Send<PointerClickReceiver>(pressed.Get(), d, &PointerClickReceiver::OnPointerClick);
    else if (d.pointerDrag && d.dragging)
        SendToNearest<DropReceiver>(hitHandle.Get(), d, &DropReceiver::OnDrop);
    d.eligibleForClick = false;
    // Kept for the next click count; null if a drag took the press away, so the press after that
    // counts as 1.
    p.lastPress = pressed;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    // The drag fields are cleared only afterwards, so drop and end-drag handlers still see the
    // drag they belong to.
    if (d.pointerDrag && d.dragging) Send<EndDragReceiver>(d.pointerDrag.Get(), d, &EndDragReceiver::OnEndDrag);
    d.dragging = false;
    d.pointerDrag = nullptr;
}

void EventSystem::Drag(PointerState& p) {
    PointerEvent& d = p.data;
    if (!d.pointerDrag || d.delta == Vec2(0.0f)) return;
    if (!d.dragging) {
        const Vec2 moved = d.position - d.pressPosition;
        // Compares squares: with a threshold of 10, a move of (6, 7) gives 85 and waits, while (8,
        // 6) gives 100 and begins the drag.
        if (d.useDragThreshold && glm::dot(moved, moved) < m_DragThreshold * m_DragThreshold) return;
        Send<BeginDragReceiver>(d.pointerDrag.Get(), d, &BeginDragReceiver::OnBeginDrag);
        d.dragging = true;
    }
    // A drag takes the press away from an object that does not drag itself: no click follows.
    if (d.pointerPress != d.pointerDrag) {
        // Later drag frames come through here again with a null press, which Send ignores, so up
        // is sent once.
        Send<PointerUpReceiver>(d.pointerPress.Get(), d, &PointerUpReceiver::OnPointerUp);
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    Send<DragReceiver>(d.pointerDrag.Get(), d, &DragReceiver::OnDrag);
}

void EventSystem::EnterAndExit(PointerState& p, SceneObject* target) {
    PointerEvent& d = p.data;
    // Still over the same object, so there is nothing to send; a null target goes on, to exit what
    // is left.
    if (target && d.pointerEnter.Get() == target && !p.hovered.empty()) return;
    // Exits: hovered objects that are not the target or one of its ancestors, leaf first.
    for (size_t i = 0; i < p.hovered.size(); ++i) {
        SceneObject* old = p.hovered[i].Get();
        if (!old) continue;
        // The list runs from leaf to root, so from the first shared ancestor on, everything stays
        // hovered. Moving from A to B under a common parent exits A, stops at the parent and
        // enters B.
        if (target && (old == target || target->IsChildOf(*old))) break;
        Send<PointerExitReceiver>(old, d, &PointerExitReceiver::OnPointerExit);
    }
    // Enters: the target and its ancestors that were not hovered, leaf first.
    std::vector<Handle<SceneObject>>& hovered = p.hovered;
    auto wasHovered = [&](const SceneObject* o) {
        return std::any_of(hovered.begin(), hovered.end(), [&](const Handle<SceneObject>& h) { return h.Get() == o; });
    };
    size_t entered = 0;
    // Counted before the list is replaced, because wasHovered reads the old one. The new objects
    // then form the first entries of the new list.
    for (SceneObject* o = target; o && !wasHovered(o); o = o->Parent().Get()) ++entered;
    hovered.clear();
    for (SceneObject* o = target; o; o = o->Parent().Get()) hovered.emplace_back(o);
    d.pointerEnter = Handle<SceneObject>(target);
    // The new list is already in place when handlers run; an object destroyed by one of them
    // resolves to null and is skipped.
    for (size_t i = 0; i < entered; ++i)
        Send<PointerEnterReceiver>(hovered[i].Get(), d, &PointerEnterReceiver::OnPointerEnter);
}

void EventSystem::Scroll(PointerState& p, SceneObject* hit) {
    // Goes up from the hit, so a wheel turned over an item reaches the scrolling ancestor that
    // contains it.
    SendToNearest<ScrollReceiver>(hit, p.data, &ScrollReceiver::OnScroll);
}

}  // namespace Platform
