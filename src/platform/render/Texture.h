// Textures and sprites: decoded images that UI images draw. A texture owns RGBA8 pixels, rows
// from the top; a sprite is a rectangle of a texture (in pixels, origin at the top left) with a
// pivot in that rectangle's unit space. Both are immutable once made and shared by handle.
//
// A texture made without readable pixels (readable false) keeps its size but refuses pixel
// reads: ReadPixels throws TextureNotReadable, as code that needs the pixels must be told.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene/Math.h"

namespace Platform {

class TextureNotReadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, RGBA
    bool readable = true;

    // Every pixel (RGBA, rows from the top); throws TextureNotReadable when not readable.
    const std::vector<uint8_t>& ReadPixels() const {
        if (!readable) throw TextureNotReadable("Texture '" + name + "' is not readable: its pixels are not kept in memory");
        return pixels;
    }

    // Bilinear sample at normalised coordinates, (0, 0) the bottom-left corner of the image and
    // (1, 1) the top-right one; texel centres sit at (i + 0.5) / size and the edges clamp.
    // Channels 0..1. Throws TextureNotReadable when not readable.
    Color SampleBilinear(float u, float v) const {
        const std::vector<uint8_t>& p = ReadPixels();
        if (width <= 0 || height <= 0 || p.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
            return Color{0.0f, 0.0f, 0.0f, 0.0f};
        if (!std::isfinite(u) || !std::isfinite(v)) return Color{0.0f, 0.0f, 0.0f, 0.0f};
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
        const float fx = u * static_cast<float>(width) - 0.5f;
        const float fy = (1.0f - v) * static_cast<float>(height) - 0.5f;  // rows from the top
        const float x0f = std::floor(fx), y0f = std::floor(fy);
        const float tx = fx - x0f, ty = fy - y0f;
        auto clampX = [&](float x) { return std::clamp(static_cast<int>(x), 0, width - 1); };
        auto clampY = [&](float y) { return std::clamp(static_cast<int>(y), 0, height - 1); };
        const int x0 = clampX(x0f), x1 = clampX(x0f + 1), y0 = clampY(y0f), y1 = clampY(y0f + 1);
        float out[4];
        for (int c = 0; c < 4; ++c) {
            auto at = [&](int x, int y) {
                return static_cast<float>(p[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + c]);
            };
            const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
            const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
            out[c] = (top + (bottom - top) * ty) / 255.0f;
        }
        return Color{out[0], out[1], out[2], out[3]};
    }

    // RGBA of one pixel; (0, 0) is the top left.
    uint32_t PixelRGBA(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return (uint32_t(pixels[at]) << 24) | (uint32_t(pixels[at + 1]) << 16) | (uint32_t(pixels[at + 2]) << 8) |
               uint32_t(pixels[at + 3]);
    }
};

using TexturePtr = std::shared_ptr<const Texture>;

struct SpriteRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SpriteRect&) const = default;
};

struct Sprite {
    std::string name;
    TexturePtr texture;
    SpriteRect rect;
    Vec2 pivot{0.5f, 0.5f};
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace Platform
