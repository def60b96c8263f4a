// Textures and sprites. A texture owns RGBA8 pixels, rows from the top, when it is readable;
// a render texture (RenderTexture.h) is a texture whose pixels live on the GPU only. A sprite is
// a rectangle of a texture (in pixels, origin at the top left) with a pivot in that rectangle's
// unit space. Pixels are immutable once a texture is shared; its GPU copy is made on first draw
// and freed with the texture.
//
// Normalised texture coordinates follow the drawing convention: (0, 0) is the bottom-left corner
// of the image and (1, 1) its top-right corner.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene/Math.h"

namespace Platform {

// Raised when code reads the pixels of a texture that keeps none.
class TexturePixelsNotKept : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Texture {
    Texture() = default;
    Texture(std::string name, int width, int height, std::vector<uint8_t> pixels, bool readable = true)
        : name(std::move(name)), width(width), height(height), pixels(std::move(pixels)), readable(readable) {}
    Texture(const Texture& other);  // copies the pixels, never the GPU copy
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture();

    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, RGBA, when readable
    bool readable = true;         // false: pixels are not kept on the CPU side

    // RGBA of one pixel; (0, 0) is the top left. Unchecked: for code that owns the texture.
    uint32_t PixelRGBA(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return (uint32_t(pixels[at]) << 24) | (uint32_t(pixels[at + 1]) << 16) | (uint32_t(pixels[at + 2]) << 8) |
               uint32_t(pixels[at + 3]);
    }

    // Every pixel, rows from the top; throws TexturePixelsNotKept when the texture keeps none.
    const std::vector<uint8_t>& ReadPixels() const;
    // Bilinear colour at normalised coordinates (clamped at the edges); throws TexturePixelsNotKept.
    Color SampleBilinear(float u, float v) const;

    // The GPU texture name, uploaded on first use; 0 when nothing can draw. Drawing code only.
    virtual unsigned GpuTexture() const;

protected:
    mutable unsigned m_GpuTexture = 0;
};

using TexturePtr = std::shared_ptr<const Texture>;

// A texture of one colour, made once per engine (the default texture of untextured graphics).
TexturePtr WhiteTexture();

struct SpriteRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SpriteRect&) const = default;
};

struct Sprite {
    std::string name;
    TexturePtr texture;
    SpriteRect rect;
    Vec2 pivot{0.5f, 0.5f};

    // The sprite's rectangle in normalised texture coordinates: (left, bottom, right, top).
    Vec4 OuterUv() const;
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace Platform
