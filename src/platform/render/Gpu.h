// The GPU behind the drawing code: one OpenGL ES 3 context for the process, made through EGL on
// first use. On the desktop it is headless (EGL's surfaceless platform, Mesa's software
// rasterizer); a phone build makes it on the window surface. When no context can be made, the
// first caller logs one warning line with the reason and every drawing call becomes a no-op.
//
// GL objects may be released from any thread (a texture's last reference can drop anywhere);
// they are deleted on the drawing thread at the next Collect().
// Drawing code only: components use Material, RenderTexture and Immediate instead.
#pragma once

#include <string>

#include "platform/render/Shader.h"
#include "platform/scene/Math.h"

namespace Platform::Gpu {

// Makes the context on first call; false when there is none (the warning is logged once).
bool Ready();
// A window's OpenGL ES 3 context, current on this thread, becomes the drawing context instead of
// the headless one. Only before the first Ready(); false when a context was made already.
bool AdoptCurrentContext();
// Whether Ready() has been asked (the context exists or the attempt failed).
bool Attempted();
// Why there is no context ("" while there is one or before the first attempt).
const std::string& FailureReason();

void ReleaseTexture(unsigned name);
void ReleaseFramebuffer(unsigned name);
void ReleaseRenderbuffer(unsigned name);
void Collect();

// Binds the shader's program with its matrix, texture on unit 0 and colour, and sets its blend.
void UseShader(const Shader& shader, const Mat4& matrix, unsigned texture, const Color& color);

// Uploads RGBA rows from the top into a new texture with linear filtering and clamped edges,
// rows flipped so that texture coordinate (0, 0) is the image's bottom-left corner.
unsigned UploadTexture(const unsigned char* rgba, int width, int height);

// The shared vertex array and buffers of the UI vertex layout (position, colour, uv).
void BindUiVertexLayout();
// Streams vertices and indices into the shared buffers and draws them as triangles.
void DrawTriangles(const void* vertices, size_t vertexCount, const unsigned* indices, size_t indexCount);
// Draws quads (four vertices each) through a shared quad index buffer.
void DrawQuads(const void* vertices, size_t quadCount);

// The framebuffer the screen draws into, of the given size (made or resized on demand).
unsigned ScreenFramebuffer(int width, int height);
// Binds a framebuffer and sets the viewport to its size.
void BindTarget(unsigned framebuffer, int width, int height);
// Limits drawing to a rectangle of the bound target (pixels, origin bottom left); off: no limit.
void SetScissor(bool on, int x = 0, int y = 0, int width = 0, int height = 0);
// Reads RGBA pixels of the bound framebuffer, rows from the bottom.
void ReadPixels(int x, int y, int width, int height, void* rgba);

}  // namespace Platform::Gpu
