/*
 * Holds the pointer, touch, scroll and submit state that the rest of a frame reads. The setters
 * store raw state; BeginFrame, hooked to the input phase, runs the feed, lets the primary finger
 * drive the mouse, and turns held buttons into press and release edges. EndFrame then ages the
 * touches and clears scroll and submit, so those values must be read between the two hooks.
 */
#include "platform/loop/Input.h"

#include <algorithm>

namespace Platform {

Input::Input(Engine& engine) {
    engine.AddPhaseHook(FramePhase::Input, [this] { BeginFrame(); });
    engine.AddPhaseHook(FramePhase::EndOfFrame, [this] { EndFrame(); });
    m_Touches.reserve(10);
}

Input& Input::Current() { return Engine::Current().Service<Input>(); }

// The order matters: state set by the feed or by a finger must be in m_Down before the edges are
// taken, or a press would show one frame late. A button first down in frame 10 is pressed in 10
// and merely held in 11, because m_WasDown has caught up.
void Input::BeginFrame() {
    if (m_Feed) m_Feed(*this);
    FollowPrimaryFinger();
    // Edges are relative to the state at the start of the previous frame's input step.
    for (int i = 0; i < kButtons; ++i) {
        m_PressedThisFrame[i] = m_Down[i] && !m_WasDown[i];
        m_ReleasedThisFrame[i] = !m_Down[i] && m_WasDown[i];
        m_WasDown[i] = m_Down[i];
    }
}

void Input::EndFrame() {
    // Finished touches go before the phases are reset; the other way round they would turn
    // Stationary and never be removed.
    std::erase_if(m_Touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (Touch& t : m_Touches) t.phase = TouchPhase::Stationary;
    m_ScrollX = m_ScrollY = 0.0f;
    m_Submit = false;
}

void Input::FollowPrimaryFinger() {
    if (m_PrimaryFinger < 0) {
        // Returning here leaves button 0 and the position as the mouse setters stored them.
        if (m_Touches.empty() || m_Touches.front().phase != TouchPhase::Began) return;
        m_PrimaryFinger = m_Touches.front().fingerId;
    }
    // Null when the finger has left the list, for instance through SetTouches; button 0 then reads
    // as up and the position keeps its last value.
    const Touch* primary = FindTouch(m_PrimaryFinger);
    const bool down = primary && primary->phase != TouchPhase::Ended && primary->phase != TouchPhase::Canceled;
    if (primary) {
        m_MouseX = primary->x;
        m_MouseY = primary->y;
    }
    m_Down[0] = down;
    // A new primary finger waits until every finger has lifted.
    if (!down && std::none_of(m_Touches.begin(), m_Touches.end(), [](const Touch& t) {
            return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
        }))
        m_PrimaryFinger = -1;
}

Touch* Input::FindTouch(int fingerId) {
    for (Touch& t : m_Touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void Input::BeginTouch(int fingerId, float x, float y) {
    // A finger id already in the list is restarted in place, so the list built here holds one
    // entry per id.
    if (Touch* t = FindTouch(fingerId)) {
        *t = Touch{fingerId, x, y, TouchPhase::Began};
        return;
    }
    m_Touches.push_back(Touch{fingerId, x, y, TouchPhase::Began});
}

void Input::MoveTouch(int fingerId, float x, float y) {
    Touch* t = FindTouch(fingerId);
    if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return;
    t->x = x;
    t->y = y;
    // A touch that moves in its first frame stays Began, since FollowPrimaryFinger takes up a new
    // finger only in that phase.
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void Input::EndTouch(int fingerId, float x, float y) {
    Touch* t = FindTouch(fingerId);
    if (!t) return;
    t->x = x;
    t->y = y;
    t->phase = TouchPhase::Ended;
}

void Input::SetScrollDelta(float x, float y) {
    m_ScrollX = x;
    m_ScrollY = y;
}

bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < kButtons && m_Down[button];
}
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < kButtons && m_PressedThisFrame[button];
}
bool Input::GetMouseButtonUp(int button) const {
    return button >= 0 && button < kButtons && m_ReleasedThisFrame[button];
}

void Input::SetMousePosition(float x, float y) {
    m_MouseX = x;
    m_MouseY = y;
    m_MousePresent = true;
}

void Input::SetMouseButton(int button, bool down) {
    if (button >= 0 && button < kButtons) m_Down[button] = down;
    m_MousePresent = true;
}

void Input::SetTouches(std::vector<Touch> touches) { m_Touches = std::move(touches); }

void Input::SetScreenSize(int width, int height) {
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

}  // namespace Platform
