// Pointer events of the UI event system: the data every handler receives and the handler
// interfaces a component implements to receive them. The event system raycasts each pointer,
// then calls the matching interface on every enabled component of the hit object that
// implements it, or of its nearest ancestor that has one. A component refuses hits at some
// points by implementing IHitFilter (alpha tests, invisible holes).
#pragma once

#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"

namespace Platform {

class SceneObject;

struct PointerEvent {
    // -1 is the mouse's primary button; touches use their finger ids (0 and up).
    int pointerId = -1;
    int button = 0;               // 0 primary, 1 secondary, 2 middle
    Vec2 position{0.0f};          // screen pixels, origin at the bottom left
    Vec2 delta{0.0f};             // movement since the previous frame
    Vec2 pressPosition{0.0f};     // where the current press began
    Vec2 scrollDelta{0.0f};
    int clickCount = 0;           // consecutive clicks on the same object
    double clickTime = 0.0;       // unscaled time of the last click
    bool dragging = false;
    bool eligibleForClick = false;
    // A drag begins once the pointer has moved this far from the press (EventSystem's drag
    // threshold); a handler of the potential drag may clear it to begin at the first movement.
    bool useDragThreshold = true;
    Handle<SceneObject> pointerEnter;    // object the pointer is over
    Handle<SceneObject> pointerPress;    // object that received the down (or its click handler)
    Handle<SceneObject> rawPointerPress; // object the press hit first, handler or not
    Handle<SceneObject> pointerDrag;     // object receiving the drag
    bool used = false;                   // a handler may mark the event as consumed
};

// The event types as numbered in stored UI data (event-trigger entries).
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

class PointerEnterReceiver {
public:
    virtual ~PointerEnterReceiver() = default;
    virtual void OnPointerEnter(PointerEvent& data) = 0;
};
class PointerExitReceiver {
public:
    virtual ~PointerExitReceiver() = default;
    virtual void OnPointerExit(PointerEvent& data) = 0;
};
class PointerDownReceiver {
public:
    virtual ~PointerDownReceiver() = default;
    virtual void OnPointerDown(PointerEvent& data) = 0;
};
class PointerUpReceiver {
public:
    virtual ~PointerUpReceiver() = default;
    virtual void OnPointerUp(PointerEvent& data) = 0;
};
// A release over the object that received the down.
class PointerClickReceiver {
public:
    virtual ~PointerClickReceiver() = default;
    virtual void OnPointerClick(PointerEvent& data) = 0;
};
class PotentialDragReceiver {
public:
    virtual ~PotentialDragReceiver() = default;
    virtual void OnInitializePotentialDrag(PointerEvent& data) = 0;
};
class BeginDragReceiver {
public:
    virtual ~BeginDragReceiver() = default;
    virtual void OnBeginDrag(PointerEvent& data) = 0;
};
class DragReceiver {
public:
    virtual ~DragReceiver() = default;
    virtual void OnDrag(PointerEvent& data) = 0;
};
class EndDragReceiver {
public:
    virtual ~EndDragReceiver() = default;
    virtual void OnEndDrag(PointerEvent& data) = 0;
};
class ScrollReceiver {
public:
    virtual ~ScrollReceiver() = default;
    virtual void OnScroll(PointerEvent& data) = 0;
};
// The pointer was released over this object while another one was being dragged.
class DropReceiver {
public:
    virtual ~DropReceiver() = default;
    virtual void OnDrop(PointerEvent& data) = 0;
};
// The event system's selected object changed to this object, or away from it.
class SelectReceiver {
public:
    virtual ~SelectReceiver() = default;
    virtual void OnSelect(PointerEvent& data) = 0;
};
class DeselectReceiver {
public:
    virtual ~DeselectReceiver() = default;
    virtual void OnDeselect(PointerEvent& data) = 0;
};
// Submit carries no pointer: the selected object is activated (keyboard, gamepad, code).
class SubmitReceiver {
public:
    virtual ~SubmitReceiver() = default;
    virtual void OnSubmit(PointerEvent& data) = 0;
};

// Implemented by a component on a raycast target that accepts only some points of its
// rectangle; screenPoint is in screen pixels. False makes the raycast look further down.
// A filter on an object also filters the raycast targets below it (a mask clipping its content).
class IHitFilter {
public:
    virtual ~IHitFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 screenPoint) = 0;
};

}  // namespace Platform
