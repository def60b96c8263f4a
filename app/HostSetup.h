// The native host of a `quon run`: the desktop recorder with stand-ins for the host's methods
// (the default), or Java host classes in an embedded VM (--host jvm --host-classpath DIR).
#pragma once

#include <string>

namespace QuonApp {

struct HostOptions {
    std::string kind = "desktop";  // "desktop" or "jvm"
    std::string classPath;         // jvm: the host classes' folders or jars
    std::string package;           // the host class package; empty keeps the build's
};

// Installs the run's host on the current engine; throws when the VM cannot start.
void SetUpHost(const HostOptions& options);

}  // namespace QuonApp
