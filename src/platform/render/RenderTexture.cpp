/*
 * Builds the framebuffer, its colour texture and, when depth bits are above 0, a depth buffer the
 * first time a caller asks for a handle or a read-back. The three public accessors share that one
 * creation step. While the GPU is not ready they give 0 or an empty region, and a later call tries
 * again.
 */
#include "platform/render/RenderTexture.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/render/Gpu.h"

namespace Platform {

RenderTexture::RenderTexture(int w, int h, int depthBits, RenderTextureFormat format)
    : m_DepthBits(depthBits), m_Format(format) {
    // A size of 0 or less becomes 1, because a framebuffer attachment needs a nonzero width and
    // height.
    width = std::max(w, 1);
    height = std::max(h, 1);
    readable = false;
    name = "RenderTexture";
}

RenderTexture::~RenderTexture() {
    Gpu::ReleaseFramebuffer(m_Framebuffer);
    Gpu::ReleaseRenderbuffer(m_DepthBuffer);
}

bool RenderTexture::MakeGpuObjects() const {
    if (m_Framebuffer) return true;
    if (!Gpu::Ready()) return false;
    glGenTextures(1, &m_GpuTexture);
    glBindTexture(GL_TEXTURE_2D, m_GpuTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists, and the default minifying filter expects mipmaps, which would leave the
    // texture incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_GpuTexture, 0);
    if (m_DepthBits > 0) {
        glGenRenderbuffers(1, &m_DepthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_DepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthBuffer);
    }
    // A new render texture starts transparent black, like the GPU's own.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

unsigned RenderTexture::Framebuffer() const { return MakeGpuObjects() ? m_Framebuffer : 0; }

unsigned RenderTexture::GpuTexture() const { return MakeGpuObjects() ? m_GpuTexture : 0; }

PixelRegion RenderTexture::ReadBack(int x, int y, int w, int h) const {
    PixelRegion region{x, y, w, h, {}};
    // A failed read still carries the requested width and height, so callers must test Empty()
    // before At().
    if (w <= 0 || h <= 0 || !MakeGpuObjects()) return region;
    region.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Bound on every read, since MakeGpuObjects binds the framebuffer only in the call that
    // creates it.
    Gpu::BindTarget(m_Framebuffer, width, height);
    Gpu::ReadPixels(x, y, w, h, region.pixels.data());
    return region;
}

}  // namespace Platform
