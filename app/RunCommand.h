// `quon run` as a function, for `quon demo`: the options of one run and the run itself.
#pragma once

#include "RunOptions.h"

namespace QuonApp {

// Runs the app as `quon run` does and returns its exit code.
int RunApp(const RunOptions& options);

}  // namespace QuonApp
