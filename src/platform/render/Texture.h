// Textures and sprites: decoded images that UI images draw. A texture owns RGBA8 pixels, rows
// from the top; a sprite is a rectangle of a texture (in pixels, origin at the top left) with a
// pivot in that rectangle's unit space. Both are immutable once made and shared by handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Math.h"

namespace Platform {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, RGBA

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
