// The test process's Java VM: the test host classes (package quon.testhost) on its class path,
// JNI checks on, and everything the VM prints captured for the tests to read.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/host/EmbeddedJvm.h"

namespace QuonTest {

inline constexpr const char* kTestHostPackage = "quon.testhost";

inline std::mutex& JvmOutputMutex() {
    static std::mutex mutex;
    return mutex;
}
inline std::string& JvmOutputText() {
    static std::string text;
    return text;
}

inline jint JNICALL CaptureJvmOutput(FILE*, const char* format, va_list args) {
    char line[2048];
    int n = std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard lock(JvmOutputMutex());
    JvmOutputText() += line;
    return n;
}

// What the VM printed since the last call.
inline std::string TakeJvmOutput() {
    std::lock_guard lock(JvmOutputMutex());
    return std::exchange(JvmOutputText(), {});
}

inline JavaVM* TestJvm() {
    // -Xcheck:jni warns when a thread holds more local references than it asked for, and on
    // any JNI misuse; the serial collector keeps the VM's threads few.
    return Platform::EmbeddedJvm::Start(
        {QUON_TEST_HOST_CLASSES, {"-Xcheck:jni", "-Xmx64m", "-XX:+UseSerialGC"}, &CaptureJvmOutput});
}

}  // namespace QuonTest
