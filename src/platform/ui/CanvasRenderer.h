// Draws the UI canvases over the scene (an overlay pass of the frame renderer): root canvases in
// draw order, each subtree depth first in hierarchy order, so later siblings and children cover
// earlier ones. Graphics draw their filled mesh, placed by their object's transform, with the
// product of the canvas-group alphas above them, clipped by the rectangular masks above them.
// Consecutive graphics with the same shader, texture, material colour and clip draw in one call;
// the vertex storage is kept between frames, so a steady UI frame allocates nothing.
#pragma once

#include <vector>

#include "platform/loop/Engine.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/VertexBuffer.h"

namespace Platform {

class Canvas;
class Graphic;
class SceneObject;
class Shader;

class CanvasRenderer : public EngineService {
public:
    explicit CanvasRenderer(Engine& engine);
    ~CanvasRenderer() override;
    static CanvasRenderer& Current();

    void Draw(const ScreenTarget& target);
    // Draw calls of the last frame (for benchmarks and tests of batching).
    int LastDrawCalls() const { return m_DrawCalls; }

private:
    struct Clip {
        bool on = false;
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Clip&) const = default;
    };
    void Walk(SceneObject& object, const Mat4& parentWorld, float alpha, Clip clip);
    void Append(Graphic& graphic, const Mat4& world, float alpha, const Clip& clip);
    void Flush();

    FrameRenderer& m_Frame;
    OverlayPassId m_Pass;
    const ScreenTarget* m_Target = nullptr;
    std::vector<Canvas*> m_Roots;
    std::vector<UiVertex> m_Vertices;
    const Shader* m_Shader = nullptr;
    unsigned m_Texture = 0;
    Color m_Color;
    Clip m_Clip;
    int m_DrawCalls = 0;
};

}  // namespace Platform
