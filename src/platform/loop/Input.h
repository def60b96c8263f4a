// Input state of the current frame: pointer (mouse or first finger), touches, screen size.
// Set by tests and by the run's input timeline; read by the framework and the UI event system.
//
// Touches: a finger's touch begins, moves and ends; after the frame it ended in it is gone, and
// a touch that began or moved in one frame reads as stationary in the next unless it moves
// again (the list ages at the end of every frame). As on a phone, the touches also drive the
// primary pointer: the finger that touches first while none does is button 0 until it lifts.
// Scroll and submit last one frame.
#pragma once

#include <functional>
#include <vector>

#include "platform/loop/Engine.h"

namespace Platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    TouchPhase phase = TouchPhase::Began;
};

class Input : public EngineService {
public:
    explicit Input(Engine& engine);
    static Input& Current();

    // Pointer: button 0 is the primary button or the first finger.
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;  // pressed this frame
    bool GetMouseButtonUp(int button) const;    // released this frame
    float MouseX() const { return m_MouseX; }
    float MouseY() const { return m_MouseY; }
    void SetMousePosition(float x, float y);
    void SetMouseButton(int button, bool down);
    // True once the mouse itself was moved or pressed (not merely driven by touches).
    bool MousePresent() const { return m_MousePresent; }
    float ScrollX() const { return m_ScrollX; }
    float ScrollY() const { return m_ScrollY; }
    void SetScrollDelta(float x, float y);

    const std::vector<Touch>& Touches() const { return m_Touches; }
    int TouchCount() const { return static_cast<int>(m_Touches.size()); }
    void SetTouches(std::vector<Touch> touches);
    // One finger; a finger id that is not down is ignored by move and end.
    void BeginTouch(int fingerId, float x, float y);
    void MoveTouch(int fingerId, float x, float y);
    void EndTouch(int fingerId, float x, float y);

    // The submit key (keyboard or pad), pressed this frame.
    bool GetSubmitDown() const { return m_Submit; }
    void PressSubmit() { m_Submit = true; }

    int ScreenWidth() const { return m_ScreenWidth; }
    int ScreenHeight() const { return m_ScreenHeight; }
    void SetScreenSize(int width, int height);

    // Called at the start of every frame's input step, before the button edges are computed
    // (the run's input timeline feeds the state through it). Empty to remove.
    void SetFeed(std::function<void(Input&)> feed) { m_Feed = std::move(feed); }

private:
    void BeginFrame();
    void EndFrame();
    void FollowPrimaryFinger();
    Touch* FindTouch(int fingerId);

    static constexpr int kButtons = 3;
    bool m_Down[kButtons] = {};
    bool m_WasDown[kButtons] = {};
    bool m_PressedThisFrame[kButtons] = {};
    bool m_ReleasedThisFrame[kButtons] = {};
    float m_MouseX = 0.0f;
    float m_MouseY = 0.0f;
    bool m_MousePresent = false;
    float m_ScrollX = 0.0f;
    float m_ScrollY = 0.0f;
    bool m_Submit = false;
    std::vector<Touch> m_Touches;
    int m_PrimaryFinger = -1;  // the finger driving button 0, -1 when none
    int m_ScreenWidth = 1080;
    int m_ScreenHeight = 1920;
    std::function<void(Input&)> m_Feed;
};

}  // namespace Platform
