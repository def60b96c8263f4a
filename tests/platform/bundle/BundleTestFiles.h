// Small generated files for bundle tests: tones as WAV, images as PNG, archives on disk.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bundle/BundleBuilder.h"

namespace BundleTest {

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xffff);
    Put16(v, x >> 16);
}

// A WAV file of the given samples (already encoded), format 1 (PCM), 3 (float) or 0xFFFE.
inline std::vector<uint8_t> Wav(uint16_t format, int bits, int channels, int rate, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> w = Bytes("RIFF");
    const bool extensible = format == 0xFFFE;
    Put32(w, uint32_t(4 + 8 + (extensible ? 40 : 16) + 8 + data.size()));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, extensible ? 40 : 16);
    Put16(w, format);
    Put16(w, uint16_t(channels));
    Put32(w, uint32_t(rate));
    Put32(w, uint32_t(rate * channels * bits / 8));
    Put16(w, uint16_t(channels * bits / 8));
    Put16(w, uint16_t(bits));
    if (extensible) {
        Put16(w, 22);
        Put16(w, uint16_t(bits));
        Put32(w, 0);
        Put16(w, 1);  // sub-format: PCM
        for (int i = 0; i < 14; ++i) w.push_back(0);
    }
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// A 16-bit mono sine tone.
inline std::vector<uint8_t> ToneWav(int frames, int rate = 8000, double hz = 440.0) {
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i) Put16(data, uint16_t(int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)))));
    return Wav(1, 16, 1, rate, data);
}

// An uncompressed 8-bit RGBA PNG (stored deflate blocks), with real CRCs and Adler sums.
std::vector<uint8_t> Png(int width, int height, uint32_t rgba);
// A baseline JPEG of one colour (0xRRGGBBAA; alpha is dropped).
std::vector<uint8_t> Jpeg(int width, int height, uint32_t rgba);

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the test's working directory.
inline std::filesystem::path TempDir(const std::string& name) {
    auto dir = std::filesystem::current_path() / "tmp" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace BundleTest
