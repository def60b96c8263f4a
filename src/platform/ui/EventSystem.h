// The UI event system: turns the frame's pointers into UI events.
//
// It runs in the Input phase, after the input state of the frame is set. Each pointer (the
// mouse's primary button while no finger touches the screen, else every touch by finger id) is
// raycast through the UI (UiRaycaster); then, in this order: moving between objects sends exit
// and enter to the objects left and entered, up to their common ancestor; a press sends down
// (deselecting the selected object unless the press is on it) and initialize-potential-drag; a
// held pointer that moves begins a drag past the drag threshold and drags; a release sends up,
// click when it is over the object that took the press (else drop, while dragging) and end
// drag, so a release's own movement is dragged first; a scroll wheel sends scroll. A lifted
// finger then exits everything. Every event goes through EventDispatch (the object or its
// nearest handling ancestor).
//
// Its state is what the raycast found: which pointers are over a UI element (IsPointerOverUi,
// read by CUtility::IsTouchOnUI) and the selected object, which receives submit. Tests may set
// both directly. An engine service, so Engine::Reset() clears it.
#pragma once

#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRaycaster.h"

namespace Platform {

class EventSystem : public EngineService {
public:
    static constexpr int kMousePointer = -1;
    // Presses of the same object closer than this count as one multiple click (clickCount).
    static constexpr double kMultiClickSeconds = 0.3;

    explicit EventSystem(Engine& engine);
    static EventSystem& Current();

    // Pointer ids are touch finger ids; -1 is the mouse's primary button.
    bool IsPointerOverUi(int pointerId) const;
    void SetPointerOverUi(int pointerId, bool over);
    void ClearPointersOverUi() { m_PointersOverUi.clear(); }

    // The selected object; missing once destroyed. Changing it sends deselect to the old one and
    // select to the new one (a change asked from inside those handlers is ignored).
    Handle<SceneObject> SelectedObject() const { return m_Selected; }
    void SetSelectedObject(Handle<SceneObject> object);
    // Sends submit to the selected object (a submit key or button; Input's submit does this).
    void Submit();

    // Pixels a held pointer moves from its press before a drag begins.
    float DragThreshold() const { return m_DragThreshold; }
    void SetDragThreshold(float pixels) { m_DragThreshold = pixels; }

    // The object under a screen point as a press there would hit it (the UI as it is now).
    SceneObject* RaycastAt(Vec2 screenPoint);
    // Where a click on the named object lands: the centre of the first active object of that
    // name (depth first over the scene) that has a UiRect. False when there is none. An input
    // timeline's click target.
    static bool FindClickPoint(const std::string& name, float& x, float& y);
    // The event data of a pointer seen this frame or still held, nullptr otherwise.
    const PointerEvent* Pointer(int pointerId) const;

    // One frame of pointer processing (the Input phase runs it).
    void Process();

private:
    struct PointerState {
        PointerEvent data;
        Handle<SceneObject> lastPress;
        std::vector<Handle<SceneObject>> hovered;  // the entered object and its ancestors, leaf first
        bool held = false;
        bool seen = false;  // processed this frame
    };

    PointerState& State(int pointerId, bool& created);
    void RemoveState(int pointerId);
    void ProcessMouse();
    void ProcessTouches();
    void ProcessPointer(PointerState& p, Vec2 position, bool pressed, bool released);
    void Press(PointerState& p, SceneObject* hit);
    void Release(PointerState& p, SceneObject* hit);
    void Drag(PointerState& p);
    void EnterAndExit(PointerState& p, SceneObject* target);
    void Scroll(PointerState& p, SceneObject* hit);

    UiRaycaster m_Raycaster;
    std::vector<PointerState> m_Pointers;
    std::vector<int> m_PointersOverUi;
    Handle<SceneObject> m_Selected;
    bool m_SelectionChanging = false;
    float m_DragThreshold = 10.0f;
};

}  // namespace Platform
