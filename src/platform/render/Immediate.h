// Immediate-mode drawing, for components that draw into render textures (brush stamps):
//
//   Immediate::SetRenderTarget(target.get());
//   Immediate::PushMatrix();
//   Immediate::LoadOrtho();              // x and y from 0 to 1 cover the target
//   material->SetPass(0);                // the material the quads draw with
//   Immediate::BeginQuads();
//   Immediate::TexCoord(0, 0); Immediate::Vertex(x0, y0, 0);   ... four corners a quad
//   Immediate::End();                    // the quads are drawn here
//   Immediate::PopMatrix();
//
// The render target stays set until changed (nullptr: the screen). The matrix stack holds the
// projection used by immediate quads; it starts at a pixel projection of the current target.
// Without a GPU every call keeps its CPU state and draws nothing.
#pragma once

#include "platform/render/RenderTexture.h"
#include "platform/scene/Math.h"

namespace Platform {

class Material;

namespace Immediate {

void SetRenderTarget(RenderTexture* target);  // nullptr: the screen
RenderTexture* RenderTarget();

void PushMatrix();
void PopMatrix();  // popping an empty stack logs an error and changes nothing
void LoadOrtho();  // projection of 0..1 on x and y onto the whole target
void LoadMatrix(const Mat4& matrix);
const Mat4& CurrentMatrix();
int MatrixDepth();

// Clears the current target's colour and/or depth.
void Clear(bool clearDepth, bool clearColor, const Color& color);

void BeginQuads();
void TexCoord(float u, float v);  // for the next vertex
void Color(const Platform::Color& color);  // for the next vertices (default white)
void Vertex(float x, float y, float z);
void End();

// The material quads draw with, set by Material::SetPass(0).
void UseMaterial(const Material& material);

// Forgets the target, the matrices and the material (the engine's reset).
void ResetState();

}  // namespace Immediate
}  // namespace Platform
