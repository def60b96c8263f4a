// Render textures: textures drawn into on the GPU (a framebuffer object with a colour buffer of
// 8 bits per channel and a 24-bit depth buffer). They keep no CPU pixels (readable is false);
// ReadBack copies a region from the GPU for code that must look at what was drawn. The GPU
// objects are made on first use, so making one costs nothing until something draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/render/VertexBuffer.h"

namespace Platform {

enum class RenderTextureFormat { ARGB32 };

// Pixels read back from the GPU: rows from the bottom, so At(x, y) has y up like the screen.
struct PixelRegion {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<Rgba8> pixels;

    // (px, py) relative to the region's own bottom-left corner.
    Rgba8 At(int px, int py) const { return pixels[static_cast<size_t>(py) * width + px]; }
    bool Empty() const { return pixels.empty(); }
};

class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 24, RenderTextureFormat format = RenderTextureFormat::ARGB32);
    ~RenderTexture() override;

    int DepthBits() const { return m_DepthBits; }
    RenderTextureFormat Format() const { return m_Format; }

    // The framebuffer object, made on first use; 0 when nothing can draw.
    unsigned Framebuffer() const;
    unsigned GpuTexture() const override;
    // A region in pixels, y up from the bottom row; empty when nothing can draw.
    PixelRegion ReadBack(int x, int y, int width, int height) const;

private:
    bool MakeGpuObjects() const;

    int m_DepthBits;
    RenderTextureFormat m_Format;
    mutable unsigned m_Framebuffer = 0;
    mutable unsigned m_DepthBuffer = 0;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace Platform
