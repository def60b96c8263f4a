// A canvas: the root of a UI tree, drawn over the scene and hit by pointers.
//
// Screen convention: UI world space is screen pixels, origin at the screen's bottom-left corner,
// y up. A root canvas (one with no canvas above it) is a screen-space overlay: its UiRect is
// sized to screen size / scale factor, centred on the screen and scaled by the scale factor, so
// a UI element's world rectangle is its rectangle on screen, wherever the canvas's object sits. The scale factor comes from a
// CanvasScaler on the root canvas's object (1 without one). A canvas nested in another draws
// and is hit as part of its root.
//
// Root canvases draw in order of sortingOrder, then of hierarchy (RootsInDrawOrder); pointers
// hit them in the reverse order.
#pragma once

#include <vector>

#include "platform/scene/Component.h"

namespace Platform {

class SceneObject;

class Canvas : public CloneableComponent<Canvas> {
public:
    int sortingOrder = 0;

    // The nearest enabled canvas on the object or above it; nullptr outside any canvas.
    static Canvas* Of(const SceneObject& object);
    // The canvas at the top of this one's chain (itself when it is a root).
    Canvas* RootCanvas();
    bool IsRootCanvas() const;
    // Canvas units are screen pixels divided by this (the root canvas's scaler, else 1).
    float ScaleFactor() const;
    // Places a root canvas over the screen as described above; nested canvases stay as laid out.
    void FitScreen();

    // The enabled root canvases of active objects, in draw order.
    static void RootsInDrawOrder(std::vector<Canvas*>& out);

    // Defined with the scene-data registration, so using the type links it in.
    std::string TypeName() const override;

protected:
    void OnEnable() override;
};

}  // namespace Platform
