/*
 * Keeps the handles of one GPU render target and fills them in lazily. Framebuffer, GpuTexture and
 * ReadBack each go through MakeGpuObjects first.
 */
#include "platform/render/RenderTexture.h"

#include <algorithm>

#include "platform/render/Gpu.h"

namespace Platform {

RenderTexture::RenderTexture(int w, int h, int depthBits, RenderTextureFormat format)
    : m_DepthBits(depthBits), m_Format(format) {
    // A size of zero or less becomes 1, so the target has at least one pixel.
    width = std::max(w, 1);
    height = std::max(h, 1);
    readable = false;
    name = "RenderTexture";
}

RenderTexture::~RenderTexture() {
    Gpu::ReleaseFramebuffer(m_Framebuffer);
    Gpu::ReleaseRenderbuffer(m_DepthBuffer);
}

// A non-zero framebuffer marks the objects as made. After a failed attempt it is still 0, so the
// next call tries again.
bool RenderTexture::MakeGpuObjects() const {
    if (m_Framebuffer) return true;
    const Gpu::RenderTarget made = Gpu::MakeRenderTarget(width, height, m_DepthBits > 0);
    m_Framebuffer = made.framebuffer;
    m_GpuTexture = made.color;
    m_DepthBuffer = made.depth;
    return m_Framebuffer != 0;
}

unsigned RenderTexture::Framebuffer() const { return MakeGpuObjects() ? m_Framebuffer : 0; }

unsigned RenderTexture::GpuTexture() const { return MakeGpuObjects() ? m_GpuTexture : 0; }

PixelRegion RenderTexture::ReadBack(int x, int y, int w, int h) const {
    PixelRegion region{x, y, w, h, {}};
    if (w <= 0 || h <= 0 || !MakeGpuObjects()) return region;
    region.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    Gpu::BindTarget(m_Framebuffer, width, height);
    Gpu::ReadPixels(x, y, w, h, region.pixels.data());
    return region;
}

}  // namespace Platform
