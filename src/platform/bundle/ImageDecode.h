// Decoding of image assets (PNG, JPEG, TGA, BMP) into RGBA8 pixels. Files are checked against
// what their headers claim before the decoder sees them, so a damaged or hostile file gives an
// error text, never a crash, an overrun or a gigabyte allocation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Platform {

struct ImageDecodeResult {
    std::vector<uint8_t> pixels;  // width * height * 4, RGBA, rows from the top; empty on failure
    int width = 0;
    int height = 0;
    std::string error;  // "damaged image (...)" on failure
};

ImageDecodeResult DecodeImage(std::span<const uint8_t> bytes);

}  // namespace Platform
