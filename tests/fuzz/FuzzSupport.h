// Shared by the fuzz targets: each target defines LLVMFuzzerTestOneInput; built with clang's
// libFuzzer it is fuzzed, built into the ordinary suite (FuzzReplay.cpp) it replays its seed
// corpus and every input that once found a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/loop/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace Fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder of this process, made once and removed when the process ends normally (a
// fault's abrupt exit leaves its last input there). It lies in memory (/dev/shm) where the system
// has it: targets whose reader takes a file write each input to it, and on a disk file system
// the truncation alone costs more than the parse.
inline const std::filesystem::path& ScratchFolder() {
    // Never destroyed, so the exit handler can still read it.
    static const auto* folder = [] {
        const std::filesystem::path memory = "/dev/shm";
        std::error_code ignored;
        const auto root = std::filesystem::is_directory(memory, ignored) ? memory : std::filesystem::temp_directory_path();
        auto* path = new std::filesystem::path(root / ("quon-fuzz-" + std::to_string(getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

// The input as the whole content of a file (made or replaced).
inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Silences the log for one input: the code under test logs every refusal, which would flood the
// fuzzer's output and slow it down.
using QuietLog = Platform::LogCapture;

}  // namespace Fuzz
