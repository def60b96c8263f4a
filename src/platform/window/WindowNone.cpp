// The window's null backend, for builds without SDL2: nothing opens, and each says why.
#include "platform/loop/Input.h"
#include "platform/window/SpeakerOutput.h"
#include "platform/window/Window.h"

namespace Platform {

// The constructor is private and this factory never makes an object, so the Window members below
// only give the linker its definitions. Callers must test the pointer before using it.
std::unique_ptr<Window> Window::Open(const WindowSettings&, std::string& reason) {
    reason = "this build has no desktop window (SDL2 was not found when it was built)";
    return nullptr;
}
Window::~Window() = default;
void Window::PumpEvents(Input&) {}
void Window::Present(int, int) {}
std::vector<WindowKey> Window::TakeKeys() { return {}; }
void Window::SetTitle(const std::string&) {}
bool Window::PacedByDisplay() const { return false; }

// Whatever reason held before is overwritten, and the null result is the failure signal.
std::unique_ptr<SpeakerOutput> SpeakerOutput::Open(std::string& reason) {
    reason = "no audio device (this build has no SDL2)";
    return nullptr;
}
SpeakerOutput::~SpeakerOutput() = default;
// Returns at once without reading the samples.
void SpeakerOutput::Write(std::span<const int16_t>) {}

}  // namespace Platform
