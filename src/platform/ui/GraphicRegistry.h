// The enabled graphics of the engine, and the UiRebuild step that refills the meshes of those
// marked dirty (in the order they were enabled). Graphics add and remove themselves when they
// are enabled and disabled; a destroyed graphic drops out at the next walk.
#pragma once

#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"

namespace Platform {

class Graphic;

class GraphicRegistry : public EngineService {
public:
    explicit GraphicRegistry(Engine& engine);
    static GraphicRegistry& Current();

    void Add(Graphic& graphic);
    void Remove(Graphic& graphic);
    // Rebuilds every dirty graphic (the UiRebuild phase runs it).
    void RebuildDirty();
    size_t Count() const;

private:
    std::vector<Handle<Graphic>> m_Graphics;
    bool m_Walking = false;
};

}  // namespace Platform
