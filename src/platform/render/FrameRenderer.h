// Draws the screen in the Render phase of every frame while screen drawing is on: the scene's
// renderers (sorting layer, then sorting order, then hierarchy order), then the overlay passes
// (the UI canvas) on top. Off by default: runs and tests that draw nothing never make a GPU
// context. The screen is a framebuffer of Input's screen size; ReadScreen reads it back.
//
// The scene camera is orthographic: viewHalfHeight world units from the centre of the screen
// to its top edge (6.4 by default: a 1280-pixel-high screen shows 100 pixels a unit).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/Renderer.h"

namespace Platform {

struct SceneCamera {
    Vec2 center{0.0f, 0.0f};
    float viewHalfHeight = 6.4f;
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
};

// What an overlay pass draws into: the screen, in pixels with the origin at the bottom left.
struct ScreenTarget {
    int width = 0;
    int height = 0;
    Mat4 pixelProjection{1.0f};
};

using OverlayPassId = int;

class FrameRenderer : public EngineService {
public:
    explicit FrameRenderer(Engine& engine);
    ~FrameRenderer() override;
    static FrameRenderer& Current();

    // Screen drawing on: the Render phase draws every frame. Returns false (and stays off) when
    // there is no GPU; the reason is Gpu::FailureReason().
    bool SetScreenDrawing(bool on);
    bool ScreenDrawing() const { return m_RenderHook != 0; }

    SceneCamera& Camera() { return m_Camera; }

    // Passes drawn after the scene, in the order added (the UI canvas adds itself).
    OverlayPassId AddOverlayPass(std::function<void(const ScreenTarget&)> pass);
    void RemoveOverlayPass(OverlayPassId id);

    // Draws the whole screen now; false when nothing draws (the passes still run, drawing nothing).
    bool DrawFrame();
    // A region of the screen as last drawn (y up from the bottom row); empty without a GPU.
    PixelRegion ReadScreen(int x, int y, int width, int height) const;

    // Writes the screen as last drawn into a PNG file; false with a reason when it cannot.
    bool WriteScreenPng(const std::string& path, std::string& error) const;

    // The material of a shader name the engine draws with when nothing else is set.
    static const MaterialPtr& DefaultMaterial(std::string_view shaderName);

private:
    void DrawScene(const ScreenTarget& target);

    Engine& m_Engine;
    HookId m_RenderHook = 0;
    SceneCamera m_Camera;
    struct Pass {
        OverlayPassId id;
        std::function<void(const ScreenTarget&)> draw;
    };
    std::vector<Pass> m_Passes;
    OverlayPassId m_NextPassId = 1;

    struct Entry {
        Renderer* renderer;
        int layer;
        int32_t order;
        uint32_t walk;
    };
    std::vector<Renderer*> m_Found;  // reused every frame
    std::vector<Entry> m_Renderers;
    SceneGeometry m_Geometry;        // reused every frame
};

}  // namespace Platform
