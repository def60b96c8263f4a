// The desktop player of `quon run --window` and `quon play`: the window, the speakers and the
// error screen around the run's frames. Before a frame it hands the window's mouse and keys to
// the engine's input; after it, it draws the error screen over the game, takes an F12
// screenshot into the working folder, shows the frame and keeps the title (the game's folder,
// the stored set's version, the frame rate) current.
#pragma once

#include <memory>
#include <string>

namespace Platform {
class Window;
class ErrorScreen;
}  // namespace Platform

namespace QuonApp {

class WindowPlayer {
public:
    // Opens the window on the given screen size, before anything draws; nullptr and a one-line
    // reason when there is no display (or this build has no window).
    static std::unique_ptr<WindowPlayer> Open(const std::string& gameName, int screenWidth, int screenHeight,
                                              std::string& reason);
    ~WindowPlayer();
    WindowPlayer(const WindowPlayer&) = delete;
    WindowPlayer& operator=(const WindowPlayer&) = delete;

    // What plays goes to the default audio device and, when wavPath is set, into that WAV file
    // too. No device: one warning line and the game goes on silent.
    void StartSound(const std::string& wavPath);

    void BeforeFrame();
    void AfterFrame();
    // The window was closed (its close button or Escape).
    bool Closed() const;
    // The display paces the frames (vsync): the run need not sleep between them.
    bool PacedByDisplay() const;
    // F5 was pressed since the last call.
    bool TakeReload();
    // The error screen is shown (a script error since the last clean reload).
    bool ShowsError() const;

private:
    WindowPlayer() = default;
    void UpdateTitle();

    std::unique_ptr<Platform::Window> m_Window;
    std::unique_ptr<Platform::ErrorScreen> m_Errors;
    std::string m_GameName;
    bool m_Reload = false;
    bool m_Screenshot = false;
    int m_ReloadSink = 0;
    int m_FramesThisSecond = 0;
    double m_SecondStart = 0.0;
    double m_Fps = 0.0;
};

}  // namespace QuonApp
