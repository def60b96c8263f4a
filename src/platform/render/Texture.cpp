/*
 * Serves a texture's pixels to two readers: CPU sampling, which goes through ReadPixels and its
 * size check, and drawing, which uploads them on demand and caches the GPU name in m_GpuTexture
 * until the destructor releases it. Pixel rows and sprite rectangles count from the top while
 * texture coordinates count from the bottom, so SampleBilinear and OuterUv both flip y.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Gpu.h"

namespace Platform {

// m_GpuTexture keeps its initial 0 here, so two destructors never release the same GPU name; the
// copy uploads its own when first drawn.
Texture::Texture(const Texture& other)
    : name(other.name), width(other.width), height(other.height), pixels(other.pixels), readable(other.readable) {}

Texture::~Texture() { Gpu::ReleaseTexture(m_GpuTexture); }

const std::vector<uint8_t>& Texture::ReadPixels() const {
    if (!readable || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw TexturePixelsNotKept("Texture '" + name + "' is not readable: its pixels are not kept in memory");
    return pixels;
}

Color Texture::SampleBilinear(float u, float v) const {
    const std::vector<uint8_t>& data = ReadPixels();
    if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v)) return Color{0, 0, 0, 0};
    // Texel centres sit at (i + 0.5) / size; v counts from the bottom row.
    const float fx = std::clamp(u, 0.0f, 1.0f) * float(width) - 0.5f;
    const float fy = std::clamp(v, 0.0f, 1.0f) * float(height) - 0.5f;
    // With width 4, u = 0.5 gives fx = 1.5, so columns 1 and 2 mix half and half; u = 0 gives fx =
    // -0.5, and the clamps leave column 0 alone.
    const int x0 = std::clamp(int(std::floor(fx)), 0, width - 1), x1 = std::min(x0 + 1, width - 1);
    const int y0 = std::clamp(int(std::floor(fy)), 0, height - 1), y1 = std::min(y0 + 1, height - 1);
    const float tx = std::clamp(fx - float(x0), 0.0f, 1.0f), ty = std::clamp(fy - float(y0), 0.0f, 1.0f);
    auto texel = [&](int x, int yUp, int channel) {
        const size_t row = static_cast<size_t>(height - 1 - yUp);
        return data[(row * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + channel] / 255.0f;
    };
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const float bottom = texel(x0, y0, c) + (texel(x1, y0, c) - texel(x0, y0, c)) * tx;
        const float top = texel(x0, y1, c) + (texel(x1, y1, c) - texel(x0, y1, c)) * tx;
        out[c] = bottom + (top - bottom) * ty;
    }
    return {out[0], out[1], out[2], out[3]};
}

unsigned Texture::GpuTexture() const {
    // A cached name returns before the pixels are looked at, so changes made to them after the
    // upload do not reach the GPU.
    if (m_GpuTexture || !readable || width <= 0 || height <= 0) return m_GpuTexture;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return 0;
    m_GpuTexture = Gpu::MakeTexture(width, height, Gpu::TextureFormat::Rgba8);
    Gpu::UploadFromTop(m_GpuTexture, Gpu::TextureFormat::Rgba8, height, 0, 0, width, height, pixels.data(),
                       static_cast<size_t>(width) * 4);
    return m_GpuTexture;
}

TexturePtr WhiteTexture() {
    static const TexturePtr white = [] {
        auto texture = std::make_shared<Texture>();
        texture->name = "white";
        texture->width = 4;
        texture->height = 4;
        texture->pixels.assign(4 * 4 * 4, 255);
        return texture;
    }();
    return white;
}

Vec4 Sprite::OuterUv() const {
    if (!texture || texture->width <= 0 || texture->height <= 0) return Vec4(0.0f);
    const float w = float(texture->width), h = float(texture->height);
    // For a texture 100 high, a rectangle at y = 10 with height 20 spans 0.7 (bottom) to 0.9
    // (top).
    return {float(rect.x) / w, 1.0f - float(rect.y + rect.height) / h, float(rect.x + rect.width) / w,
            1.0f - float(rect.y) / h};
}

}  // namespace Platform
