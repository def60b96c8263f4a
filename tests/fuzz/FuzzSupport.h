// Shared by the fuzz targets: each target defines LLVMFuzzerTestOneInput; built with clang's
// libFuzzer it is fuzzed, built into the ordinary suite (FuzzReplay.cpp) it replays its seed
// corpus and every input that once found a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/loop/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace Fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder of this process, made once and left for the system's temporary-file cleanup
// (libFuzzer ends the process without running destructors).
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("quon-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Silences the log for one input: the code under test logs every refusal, which would flood the
// fuzzer's output and slow it down.
using QuietLog = Platform::LogCapture;

}  // namespace Fuzz
