// PNG files of pixels read back from the GPU (screenshots, painted surfaces). The region's rows
// run from the bottom, a PNG's from the top: both functions flip, so a region read back from a
// file compares equal to the region written.
#pragma once

#include <string>

#include "platform/render/RenderTexture.h"

namespace Platform {

// Writes the region as an 8-bit RGBA PNG (making its folder), replacing the file; false with the reason
// in *error when the region is empty or the file cannot be written.
bool WritePng(const std::string& path, const PixelRegion& pixels, std::string* error = nullptr);
// The image of a PNG file as a region at (0, 0); empty when the file is missing or not a PNG.
PixelRegion ReadPng(const std::string& path);

}  // namespace Platform
