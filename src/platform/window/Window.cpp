/*
 * Opens an SDL window, hands its OpenGL ES context to Gpu, and turns window events into game
 * input. PumpEvents first drains SDL through Queue, which handles close requests and window keys
 * at once and holds the rest as pending events, and then passes those to Apply, at most one press
 * or release a call. The scale chosen at opening stays fixed and ties window size to game screen
 * size from then on. Present times the buffer swap, and PacedByDisplay judges from that average
 * whether the display really sets the pace.
 */
#include "platform/window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/render/Gpu.h"

namespace Platform {
namespace {

SDL_Window* W(void* window) { return static_cast<SDL_Window*>(window); }

// The largest factor at most 1 that fits the game's screen inside the display's usable area.
float FitScale(int width, int height) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return 1.0f;
    // A 1080x1920 screen on a usable area of 1920x1040 gets min(1, 1.78, 0.54), which opens a
    // 585x1040 window.
    const float scale = std::min({1.0f, float(usable.w) / float(width), float(usable.h) / float(height)});
    // The floor keeps the scale well above zero, since a resize divides by it.
    return std::max(scale, 0.05f);
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string& reason) {
    if (Gpu::Attempted()) {
        reason = "the drawing context exists already; the window must open first";
        return nullptr;
    }
    // No display to show a window on: said in one line, before SDL probes (and prints) its drivers.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty DISPLAY or WAYLAND_DISPLAY counts as unset, while SDL_VIDEODRIVER passes by merely
    // being set, leaving the choice to SDL and the driver check below.
    if ((!x11 || !*x11) && (!wayland || !*wayland) && !std::getenv("SDL_VIDEODRIVER")) {
        reason = "no display (set DISPLAY or WAYLAND_DISPLAY, or run without --window)";
        return nullptr;
    }
    // The GL context through EGL on X11 and Wayland alike, as on the phone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the run's own SIGINT and SIGTERM handling stays
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("no display (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing: a window needs a screen.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        reason = "no display (set DISPLAY or WAYLAND_DISPLAY, or run without --window)";
        return nullptr;
    }
    // From here on the destructor cleans up: an early return destroys the half-built window, which
    // frees what was created and quits the video subsystem.
    std::unique_ptr<Window> window(new Window);
    window->m_ScreenWidth = settings.screenWidth;
    window->m_ScreenHeight = settings.screenHeight;
    window->m_Scale = FitScale(settings.screenWidth, settings.screenHeight);
    window->m_Width = std::max(1, int(std::lround(settings.screenWidth * window->m_Scale)));
    window->m_Height = std::max(1, int(std::lround(settings.screenHeight * window->m_Scale)));
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    window->m_Window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        window->m_Width, window->m_Height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window->m_Window) {
        reason = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    window->m_Context = SDL_GL_CreateContext(W(window->m_Window));
    if (!window->m_Context) {
        reason = std::string("no OpenGL ES 3 context for the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(W(window->m_Window), static_cast<SDL_GLContext>(window->m_Context)) != 0 ||
        !Gpu::AdoptCurrentContext()) {
        reason = std::string("cannot draw into the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Records whether the driver accepted the swap interval, not just what the settings asked for;
    // PacedByDisplay relies on it.
    window->m_Vsync = settings.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!window->m_Vsync) SDL_GL_SetSwapInterval(0);
    // The window system may have granted another size than requested, and ToGame divides by the
    // actual one.
    SDL_GetWindowSize(W(window->m_Window), &window->m_Width, &window->m_Height);
    return window;
}

Window::~Window() {
    // The context goes before the window it was made for, and both before the video subsystem.
    if (m_Context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    if (m_Window) SDL_DestroyWindow(W(m_Window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) SDL_Quit();  // SDL's hints and driver state go with its last subsystem
}

// The half point aims at the middle of a window point. With a 540x960 window showing 1080x1920,
// the top left point (0,0) becomes (1, 1919).
void Window::ToGame(int windowX, int windowY, float& x, float& y) const {
    // Window points from the top left; game pixels from the bottom left, y up.
    x = (float(windowX) + 0.5f) * float(m_ScreenWidth) / float(std::max(1, m_Width));
    y = float(m_ScreenHeight) - (float(windowY) + 0.5f) * float(m_ScreenHeight) / float(std::max(1, m_Height));
}

// Events that return here take effect at once or are ignored; those that break are appended and
// keep their order until Apply.
void Window::Queue(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    Pending p{};
    switch (e.type) {
        case SDL_QUIT: m_CloseRequested = true; return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_CloseRequested = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                p.kind = Pending::Resize;
                p.x = float(e.window.data1);
                p.y = float(e.window.data2);
                break;
            }
            return;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) m_Ctrl = false;
            return;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) m_Ctrl = true;
            // A key held down acts once. The check comes after the Ctrl state, which a repeat may
            // set again without harm.
            if (e.key.repeat) return;
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE: m_CloseRequested = true; return;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: p.kind = Pending::Submit; break;
                case SDLK_F5: m_Keys.push_back(WindowKey::Reload); return;
                case SDLK_F12: m_Keys.push_back(WindowKey::Screenshot); return;
                default: return;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also makes mouse events out of touches; those are dropped here and under motion.
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return;
            p.kind = e.type == SDL_MOUSEBUTTONDOWN ? Pending::Press : Pending::Release;
            p.pinch = m_Ctrl;  // as it was at the press, not after the events read with it
            ToGame(e.button.x, e.button.y, p.x, p.y);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            p.kind = Pending::Motion;
            ToGame(e.motion.x, e.motion.y, p.x, p.y);
            break;
        case SDL_MOUSEWHEEL:
            p.kind = Pending::Wheel;
            p.x = e.wheel.preciseX;
            p.y = e.wheel.preciseY;
            // With flipped scrolling SDL reports the signs reversed, so they are turned back to
            // give one direction to the game.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) p.x = -p.x, p.y = -p.y;
            break;
        default: return;
    }
    m_Pending.push_back(p);
}

void Window::Apply(const Pending& p, Input& input) {
    // The second finger of a pinch mirrors the first about the screen's centre.
    const float mirrorX = float(m_ScreenWidth) - p.x, mirrorY = float(m_ScreenHeight) - p.y;
    switch (p.kind) {
        case Pending::Press:
            // A press while one is held and a release without a press are dropped, so every touch
            // begun is ended once.
            if (m_Held) return;
            m_Held = true;
            // The pinch is fixed at the press: letting go of Ctrl during the drag still moves and
            // ends the second touch. On a 1080x1920 screen a press at (300,500) puts that touch at
            // (780,1420).
            m_Pinching = p.pinch;
            input.SetMousePosition(p.x, p.y);
            input.SetMouseButton(0, true);
            input.BeginTouch(0, p.x, p.y);
            if (m_Pinching) input.BeginTouch(1, mirrorX, mirrorY);
            break;
        case Pending::Release:
            if (!m_Held) return;
            m_Held = false;
            input.SetMousePosition(p.x, p.y);
            input.SetMouseButton(0, false);
            input.EndTouch(0, p.x, p.y);
            if (m_Pinching) input.EndTouch(1, mirrorX, mirrorY);
            m_Pinching = false;
            break;
        case Pending::Motion:
            input.SetMousePosition(p.x, p.y);
            // Without a held button only the mouse position moves, as a hovering mouse is no
            // touch.
            if (m_Held) {
                input.MoveTouch(0, p.x, p.y);
                if (m_Pinching) input.MoveTouch(1, mirrorX, mirrorY);
            }
            break;
        // Several wheel events can be applied in one call, so each adds to the delta instead of
        // replacing it.
        case Pending::Wheel: input.SetScrollDelta(input.ScrollX() + p.x, input.ScrollY() + p.y); break;
        case Pending::Submit: input.PressSubmit(); break;
        case Pending::Resize: {
            m_Width = std::max(1, int(p.x));
            m_Height = std::max(1, int(p.y));
            // Resizing changes how many pixels the game has, not its zoom: at scale 0.5 a 600x900
            // window gives a 1200x1800 screen. The lower bound of 1 avoids an empty screen.
            m_ScreenWidth = std::max(1, int(std::lround(float(m_Width) / m_Scale)));
            m_ScreenHeight = std::max(1, int(std::lround(float(m_Height) / m_Scale)));
            input.SetScreenSize(m_ScreenWidth, m_ScreenHeight);
            Log::Info("window " + std::to_string(m_Width) + "x" + std::to_string(m_Height) + ": the screen is " +
                      std::to_string(m_ScreenWidth) + "x" + std::to_string(m_ScreenHeight));
            break;
        }
    }
}

// Events left over wait for the next call. Motion, press, motion, release takes four calls: the
// motion, the press alone, the second motion, then the release.
void Window::PumpEvents(Input& input) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Queue(&event);
    // A press or a release starts a frame of its own and ends it: the frame reads the press where
    // it happened, the next the motion after it, and a later one the release.
    for (bool applied = false; !m_Pending.empty(); applied = true) {
        // A copy, because pop_front destroys the element before Apply uses it.
        const Pending p = m_Pending.front();
        const bool edge = p.kind == Pending::Press || p.kind == Pending::Release;
        if (edge && applied) break;
        m_Pending.pop_front();
        Apply(p, input);
        if (edge) break;
    }
}

void Window::Present(int screenWidth, int screenHeight) {
    int width = 0, height = 0;
    // The blit needs the size in pixels, which can differ from the window size in points.
    SDL_GL_GetDrawableSize(W(m_Window), &width, &height);
    Gpu::BlitScreenToWindow(screenWidth, screenHeight, width, height);
    const auto before = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(W(m_Window));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // A moving average that takes a tenth of each new value, so one slow swap hardly counts. From
    // 0, swaps of 16 ms give 1.6, 3.04 and 4.34 ms, passing the 4 ms limit of PacedByDisplay at
    // the third.
    m_SwapSeconds += (took - m_SwapSeconds) * 0.1;
}

// Handing the list over also empties it, so each key press is reported once.
std::vector<WindowKey> Window::TakeKeys() { return std::exchange(m_Keys, {}); }

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(W(m_Window), title.c_str()); }

bool Window::PacedByDisplay() const {
    if (!m_Vsync) return false;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(W(m_Window));
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    // The rate is a whole number, so a 59.94 Hz display may report 59. The swap must also be seen
    // to block, since a driver can accept vsync and still return at once; a false answer means the
    // display cannot be relied on for pacing.
    return mode.refresh_rate >= 59 && mode.refresh_rate <= 61 && m_SwapSeconds > 0.004;
}

}  // namespace Platform
