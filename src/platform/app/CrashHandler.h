// The program's crash handler: a fatal signal (segmentation fault, bus error, illegal
// instruction, arithmetic fault, abort) or an exception that nothing caught writes a marker file
// before the process dies, so the next start knows the run crashed. Without a marker armed it
// only lets the process die as it would have. Install it before anything else installs handlers
// of its own (an embedded VM chains the faults it does not own to the handler it found).
#pragma once

#include <string>

namespace Platform::CrashHandler {

// Installs the handlers once; later calls do nothing.
void Install();
// The file a crash writes ("" disarms). Written with a line naming the signal.
void SetMarker(const std::string& path);
bool Armed();

}  // namespace Platform::CrashHandler
