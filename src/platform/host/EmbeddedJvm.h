// A Java VM inside this process, for desktop runs and tests of the JNI host (on the phone the
// app's runtime owns the VM and hands it over). libjvm is opened on first use, so programs that
// never start a VM do not load it: the libjvm of the JDK the build found (so headers, compiled
// host classes and VM agree), or $JAVA_HOME/lib/server/libjvm.so where that one is missing.
//
// A process can create one VM only, ever: Start() creates it on the first call and returns the
// same VM afterwards when the options agree; other options throw NativeCallError. The VM is
// created with -Xrs (SIGINT, SIGTERM and SIGQUIT stay with the program) and without its
// performance-data file, and lives until the process ends.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace Platform {

struct JvmOptions {
    std::string classPath;            // folders or jars, ':'-separated
    std::vector<std::string> extra;   // further VM options, e.g. "-Xcheck:jni"
    // Receives what the VM prints (its warnings included) instead of stderr, when set.
    jint (*printHook)(FILE* stream, const char* format, va_list args) = nullptr;
    bool operator==(const JvmOptions&) const = default;
};

namespace EmbeddedJvm {
JavaVM* Start(const JvmOptions& options);
// The VM started by Start, or nullptr.
JavaVM* Current();
}  // namespace EmbeddedJvm

}  // namespace Platform
