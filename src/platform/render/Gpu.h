// The GPU behind the drawing code, and the only place that speaks OpenGL ES 3 and EGL. A backend
// is chosen once, on first use: an OpenGL ES 3 context made through EGL (on the desktop headless,
// EGL's surfaceless platform on Mesa's software rasterizer; a phone build makes it on the window
// surface) or adopted from a window; when no context can be made, the null backend, which accepts
// every call and draws nothing (one warning line says why). Callers never guard their calls:
// without a GPU every name is 0, every call does nothing, and Ready() says that pixels are not real.
//
// GL objects may be released from any thread (a texture's last reference can drop anywhere);
// they are deleted on the drawing thread at the next Collect().
// Drawing code only: components use Material, RenderTexture and Immediate instead.
#pragma once

#include <string>

#include "platform/render/Shader.h"
#include "platform/scene/Math.h"

namespace Platform::Gpu {

// Chooses the backend on first call; true when it draws (a context was made or adopted).
bool Ready();
// A window's OpenGL ES 3 context, current on this thread, becomes the drawing context instead of
// the headless one. Only before the backend is chosen; false when it was chosen already.
bool AdoptCurrentContext();
// Chooses the null backend, with the reason the warning line gives. Only before the backend is
// chosen; false when it was chosen already.
bool StartWithoutDrawing(const std::string& reason);
// Whether the backend has been chosen (the context exists or drawing is off).
bool Attempted();
// Why drawing is off ("" while it is on or before the choice).
const std::string& FailureReason();

void ReleaseTexture(unsigned name);
void ReleaseFramebuffer(unsigned name);
void ReleaseRenderbuffer(unsigned name);
void Collect();

// Binds the shader's program with its matrix, texture on unit 0 and colour, and sets its blend.
void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color);

enum class TextureFormat {
    Rgba8,     // 4 bytes a pixel
    Coverage8  // 1 byte a pixel, sampled in the red channel
};
enum class TextureFilter { Linear, Nearest };

// A new texture of a size, clamped at its edges, its pixels undefined until uploaded; 0 when
// nothing draws.
unsigned MakeTexture(int width, int height, TextureFormat format, TextureFilter filter = TextureFilter::Linear);
// Uploads a rectangle of an image given with rows from the top (left, top: its corner, counted
// from the image's top-left; rowBytes apart) into a texture of the image's height. The texture
// holds the image's top row last, so that texture coordinate (0, 0) is the image's bottom-left.
void UploadFromTop(unsigned texture, TextureFormat format, int textureHeight, int left, int top, int width,
                   int height, const void* pixels, size_t rowBytes);

// A render target: a framebuffer with an RGBA8 colour texture and, when asked, a 24-bit depth
// buffer; 0 names when nothing draws. Made cleared to transparent black; the bound target and the
// scissor stay as they were.
struct RenderTarget {
    unsigned framebuffer = 0, color = 0, depth = 0;
};
RenderTarget MakeRenderTarget(int width, int height, bool withDepth);

// Streams vertices (the UI vertex layout: position, colour, uv) and indices into shared buffers
// and draws them as triangles.
void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices, size_t indexCount);
// Draws quads (four vertices each) through a shared quad index buffer.
void DrawQuads(const void* vertices, size_t quadCount);

// The framebuffer the screen draws into, of the given size (made or resized on demand).
unsigned ScreenFramebuffer(int width, int height);
// Binds a framebuffer and sets the viewport to its size.
void BindTarget(unsigned framebuffer, int width, int height);
// Limits drawing to a rectangle of the bound target (pixels, origin bottom left); off: no limit.
void SetScissor(bool on, int x = 0, int y = 0, int width = 0, int height = 0);
// Clears the bound target's colour and/or depth (depth to the far plane), inside the scissor.
void Clear(bool clearColor, const Color& color, bool clearDepth);
// Reads RGBA pixels of the bound framebuffer, rows from the bottom; false (rgba untouched) when
// nothing draws.
bool ReadPixels(int x, int y, int width, int height, void* rgba);
// Copies the screen framebuffer onto the current window's own framebuffer, scaled to its size,
// and leaves that one bound.
void BlitScreenToWindow(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

}  // namespace Platform::Gpu
