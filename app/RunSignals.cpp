/*
 * Turns SIGINT and SIGTERM into an interrupt held by Platform::ScriptWatch, which Caught and
 * Describe read back. The handlers are in place while a RunSignals object lives.
 */
#include "RunSignals.h"

#include "platform/lua/ScriptWatch.h"

namespace QuonApp {
namespace {

void OnSignal(int signal) {
    using Platform::ScriptWatch;
    if (!ScriptWatch::OnLuaThread()) {
        ScriptWatch::Interrupt(signal);  // passed on to the thread that runs Lua
        return;
    }
    if (ScriptWatch::InterruptSignal() != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        // A signal is blocked while its own handler runs, so the raised one takes effect as this
        // handler returns.
        return;
    }
    ScriptWatch::Interrupt(signal);
}

}  // namespace

RunSignals::RunSignals() {
    // Comes before the handlers are installed, so a signal caught by them is not forgotten again.
    Platform::ScriptWatch::Reset();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_Int);
    sigaction(SIGTERM, &action, &m_Term);
}

RunSignals::~RunSignals() {
    sigaction(SIGINT, &m_Int, nullptr);
    sigaction(SIGTERM, &m_Term, nullptr);
}

int RunSignals::Caught() { return Platform::ScriptWatch::InterruptSignal(); }

std::string RunSignals::Describe(int signal) {
    std::string text = std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
    const std::string at = Platform::ScriptWatch::StoppedAt();
    if (!at.empty()) text += " in the script at " + at;
    return text;
}

}  // namespace QuonApp
