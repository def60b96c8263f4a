/*
 * Wraps a run's frames in window work, around state that one WindowPlayer owns. Open is the only
 * way to get a player, and hands it out only once the window, the error screen, the log sink and
 * screen drawing are all set up. From then on BeforeFrame turns key presses into flags, AfterFrame
 * consumes the screenshot flag and TakeReload the reload flag. AfterFrame also counts frames, and
 * about once a second that count becomes the rate in the title.
 */
#include "WindowPlayer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/app/Application.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Gpu.h"
#include "platform/window/ErrorScreen.h"
#include "platform/window/SpeakerOutput.h"
#include "platform/window/Window.h"

namespace QuonApp {
namespace {

// Steady clock, so only the difference between two calls means anything, and a change of the
// system time cannot distort the frame rate.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The stored set's version, "" before there is one.
std::string StoredVersion() {
    std::ifstream in(Platform::Application::Current().PersistentDataPath() + "/quon/version.txt");
    std::string version;
    // A missing file leaves the string empty. Only the first line counts; the loop below drops the
    // "\r" that a CRLF file leaves behind.
    std::getline(in, version);
    while (!version.empty() && (version.back() == '\r' || version.back() == ' ')) version.pop_back();
    return version;
}

// A file name in the working folder that no earlier screenshot of the frame took.
std::string ScreenshotName(int frame) {
    std::string name = "quon-frame-" + std::to_string(frame) + ".png";
    // Frame 120 gives quon-frame-120.png, then quon-frame-120-2.png, then -3, so an earlier run's
    // picture is kept.
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = "quon-frame-" + std::to_string(frame) + "-" + std::to_string(n) + ".png";
    return name;
}

}  // namespace

std::unique_ptr<WindowPlayer> WindowPlayer::Open(const std::string& gameName, int screenWidth, int screenHeight,
                                                 std::string& reason) {
    Platform::WindowSettings settings;
    settings.title = "quon - " + gameName;
    settings.screenWidth = screenWidth;
    settings.screenHeight = screenHeight;
    auto window = Platform::Window::Open(settings, reason);
    if (!window) return nullptr;
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<WindowPlayer> player(new WindowPlayer);
    player->m_Window = std::move(window);
    player->m_Errors = std::make_unique<Platform::ErrorScreen>();
    player->m_GameName = gameName;
    player->m_SecondStart = WallSeconds();
    // A module that reloads cleanly takes the error screen away (a new error shows it again).
    Platform::ErrorScreen* errors = player->m_Errors.get();
    // The sink holds the ErrorScreen's own address, which stays the same when the player's
    // unique_ptr is moved.
    player->m_ReloadSink = Platform::Log::AddSink([errors](const Platform::LogEntry& entry) {
        if (entry.level == Platform::LogLevel::Info && entry.message.starts_with("reloaded lua module ")) errors->Clear();
    });
    // On failure the player is destroyed on return, which also removes the sink.
    if (!Platform::FrameRenderer::Current().SetScreenDrawing(true)) {
        reason = "cannot draw into the window: " + Platform::Gpu::FailureReason();
        return nullptr;
    }
    player->UpdateTitle();
    return player;
}

// This body runs before the members are destroyed, so the sink is gone before the ErrorScreen it
// points to.
WindowPlayer::~WindowPlayer() { Platform::Log::RemoveSink(m_ReloadSink); }

void WindowPlayer::StartSound(const std::string& wavPath) {
    std::unique_ptr<Platform::AudioOutput> wav;
    if (!wavPath.empty()) wav = std::make_unique<Platform::WavWriter>(wavPath);
    std::string reason;
    std::unique_ptr<Platform::AudioOutput> speakers = Platform::SpeakerOutput::Open(reason);
    if (!speakers) Platform::Log::Warning(reason + ": the game goes on silent");
    // With neither output, the audio system keeps what it had. Past this line one half of the pair
    // may be null, but not both.
    if (!speakers && !wav) return;
    Platform::AudioSystem::Current().SetOutput(
        std::make_unique<Platform::AudioOutputPair>(std::move(speakers), std::move(wav)));
}

void WindowPlayer::BeforeFrame() {
    // The game may have reset the engine's renderer; the window always draws.
    Platform::FrameRenderer::Current().SetScreenDrawing(true);
    m_Window->PumpEvents(Platform::Input::Current());
    for (Platform::WindowKey key : m_Window->TakeKeys()) {
        // Flags, not counts: several presses before the flag is taken act as one.
        if (key == Platform::WindowKey::Reload) m_Reload = true;
        if (key == Platform::WindowKey::Screenshot) m_Screenshot = true;
    }
}

void WindowPlayer::AfterFrame() {
    const int width = Platform::Input::Current().ScreenWidth();
    const int height = Platform::Input::Current().ScreenHeight();
    // Drawn before the screenshot is written and the frame is presented.
    m_Errors->Draw(width, height);
    if (m_Screenshot) {
        m_Screenshot = false;
        const int frame = Platform::Engine::Current().Time().frameCount;
        const std::string name = ScreenshotName(frame);
        std::string error;
        if (Platform::FrameRenderer::Current().WriteScreenPng(name, error))
            Platform::Log::Info("screenshot of frame " + std::to_string(frame) + ": " + name);
        else
            Platform::Log::Error("screenshot of frame " + std::to_string(frame) + " not written: " + error);
    }
    m_Window->Present(width, height);
    ++m_FramesThisSecond;
    const double now = WallSeconds();
    if (now - m_SecondStart >= 1.0) {
        // Divides by the time really elapsed: 61 frames in 1.016 s show as "60 fps".
        m_Fps = m_FramesThisSecond / (now - m_SecondStart);
        m_FramesThisSecond = 0;
        m_SecondStart = now;
        UpdateTitle();
    }
}

void WindowPlayer::UpdateTitle() {
    // Read again at each title update, so a newly stored set shows up without a restart.
    const std::string version = StoredVersion();
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.0f fps", m_Fps);
    m_Window->SetTitle("quon - " + m_GameName + " - " + (version.empty() ? "no set yet" : version) + " - " + fps);
}

bool WindowPlayer::Closed() const { return m_Window->CloseRequested(); }
bool WindowPlayer::PacedByDisplay() const { return m_Window->PacedByDisplay(); }
bool WindowPlayer::ShowsError() const { return m_Errors->Shown(); }

// Reads and clears in one step, so a press is reported once.
bool WindowPlayer::TakeReload() { return std::exchange(m_Reload, false); }

}  // namespace QuonApp
