#include "platform/loop/Input.h"

namespace Platform {

Input::Input(Engine& engine) {
    engine.AddPhaseHook(FramePhase::Input, [this] { BeginFrame(); });
}

Input& Input::Current() { return Engine::Current().Service<Input>(); }

void Input::BeginFrame() {
    if (m_Feed) m_Feed(*this);
    // Edges are relative to the state at the start of the previous frame's input step.
    for (int i = 0; i < kButtons; ++i) {
        m_PressedThisFrame[i] = m_Down[i] && !m_WasDown[i];
        m_ReleasedThisFrame[i] = !m_Down[i] && m_WasDown[i];
        m_WasDown[i] = m_Down[i];
    }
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
}

void Input::SetMouseButton(int button, bool down) {
    if (button >= 0 && button < kButtons) m_Down[button] = down;
}

void Input::SetTouches(std::vector<Touch> touches) { m_Touches = std::move(touches); }

void Input::SetScreenSize(int width, int height) {
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

}  // namespace Platform
