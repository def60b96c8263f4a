// The enabled graphics of the engine, and the UiRebuild step that refills the meshes of those
// marked dirty (in the order they were enabled). Graphics add and remove themselves when they
// are enabled and disabled, and queue themselves when marked dirty; the step also checks the
// rectangles of the graphics at and below every UI rectangle the scene log reports resized
// (SceneStamp), so an idle frame costs nothing per graphic and a change costs what it touches.
// A destroyed graphic drops out at the next walk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"

namespace Platform {

class Graphic;
class SceneObject;

class GraphicRegistry : public EngineService {
public:
    explicit GraphicRegistry(Engine& engine);
    ~GraphicRegistry() override;
    static GraphicRegistry& Current();

    void Add(Graphic& graphic);
    void Remove(Graphic& graphic);
    // A dirty graphic, rebuilt in the next pass.
    void Queue(Graphic& graphic);
    // Rebuilds every dirty graphic (the UiRebuild phase runs it).
    void RebuildDirty();
    size_t Count() const;

private:
    void QueueResized();
    void QueueAt(SceneObject& object);
    void Compact();

    std::vector<Handle<Graphic>> m_Graphics;  // in the order enabled; holes until compacted
    std::vector<Handle<Graphic>> m_Dirty;
    std::vector<Handle<Graphic>> m_Later;  // dirtied again in the pass that rebuilt them: the next pass
    uint32_t m_Pass = 0;
    size_t m_Holes = 0;
    uint64_t m_LogPosition = 0;  // how far the scene log has been read
    bool m_Walking = false;
};

}  // namespace Platform
