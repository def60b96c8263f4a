// SIGINT and SIGTERM while `quon run` runs. The first ends the run within a second wherever it
// is: between frames the run loop sees it, and inside Lua the script stops where it is with a
// script error naming its file and line (Platform::ScriptWatch), so the frame ends and so does
// the run, with exit 128 + the signal (130, 143). Nothing is cleaned up or rolled back on the
// way: the storage folder is left as a kill would leave it, which the update's commit journal
// is made for. A second signal ends the process at once, as the signal's default does.
#pragma once

#include <signal.h>

#include <string>

namespace QuonApp {

class RunSignals {
public:
    RunSignals();   // installs the handlers and forgets an earlier run's interrupt
    ~RunSignals();  // puts the earlier handlers back
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // The signal that interrupted the run, 0 while none has.
    static int Caught();
    static int ExitCode(int signal) { return 128 + signal; }
    // "interrupted by SIGINT", with where the script was when it was inside Lua.
    static std::string Describe(int signal);

private:
    struct sigaction m_Int {}, m_Term{};
};

}  // namespace QuonApp
