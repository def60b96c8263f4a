// The desktop player's window: an SDL2 window whose OpenGL ES 3 context (made through SDL's EGL
// path, the same GL calls as the phone's) becomes the drawing context of render's Gpu; the
// screen framebuffer is copied into it after every frame. Mouse and keys go into Input.
//
// The game sees the screen size it asked for; a window that would not fit the display is
// scaled down by one factor that then holds for the whole run (a resize shows the game the new
// window size divided by it).
//
// Mouse: the left button is the pointer and touch 0 (down, move, up); the wheel scrolls. Ctrl
// held while pressing puts down a second finger too (touch 1, mirrored about the screen's
// centre), so multi-touch rules and pinches can be tried. Enter is the submit key. Escape and
// the close button close the window; the keys the player acts on itself (F5, F12) are handed
// back by TakeKeys.
//
// Input changes a frame reads as edges (a press, a release) are applied at most one of each
// per frame: a press and release that came in between two frames read as a press in one frame
// and a release in the next, as a finger would. Main thread only; one window per process.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class Input;

struct WindowSettings {
    std::string title;
    int screenWidth = 720;   // what the game sees, in pixels
    int screenHeight = 1280;
    bool vsync = true;
};

enum class WindowKey { Reload, Screenshot };

class Window {
public:
    // Opens the window; nullptr and a one-line reason when there is no display or no GL context.
    // Must come before anything draws (the headless context is not made then).
    static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string& reason);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Reads the window's events and applies this frame's share of them to input.
    void PumpEvents(Input& input);
    // Copies the screen framebuffer (the game's size) into the window and shows it.
    void Present(int screenWidth, int screenHeight);

    bool CloseRequested() const { return m_CloseRequested; }
    // The keys pressed since the last call that the player handles itself.
    std::vector<WindowKey> TakeKeys();
    void SetTitle(const std::string& title);
    // True while the display paces the frames: vsync on a 60 Hz display, and swaps that wait.
    bool PacedByDisplay() const;
    float Scale() const { return m_Scale; }
    int Width() const { return m_Width; }    // in window points
    int Height() const { return m_Height; }

private:
    struct Pending {
        enum Kind { Press, Release, Motion, Wheel, Submit, Resize } kind;
        float x = 0, y = 0;  // game pixels (wheel: the turn; resize: the window size)
        bool pinch = false;  // a press with Ctrl held
    };
    Window() = default;
    void Queue(const void* event);
    void ToGame(int windowX, int windowY, float& x, float& y) const;
    void Apply(const Pending& p, Input& input);

    void* m_Window = nullptr;   // SDL_Window*
    void* m_Context = nullptr;  // SDL_GLContext
    float m_Scale = 1.0f;
    int m_Width = 0, m_Height = 0;  // window size in points
    int m_ScreenWidth = 0, m_ScreenHeight = 0;
    bool m_CloseRequested = false;
    bool m_Vsync = false;
    bool m_Held = false, m_Pinching = false;
    bool m_Ctrl = false;  // as of the events queued so far
    std::deque<Pending> m_Pending;
    std::vector<WindowKey> m_Keys;
    double m_SwapSeconds = 0.0;  // a running average of the swap's duration
};

}  // namespace Platform
