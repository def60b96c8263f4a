/*
 * Holds handles to enabled graphics and, in the UiRebuild phase, refills those that need it. Add
 * appends and Remove empties a slot; m_Walking decides whether that slot is erased at once or
 * after the walk.
 */
#include "platform/ui/GraphicRegistry.h"

#include <algorithm>

#include "platform/ui/Graphic.h"

namespace Platform {

GraphicRegistry::GraphicRegistry(Engine& engine) {
    engine.AddPhaseHook(FramePhase::UiRebuild, [this] { RebuildDirty(); });
}

GraphicRegistry& GraphicRegistry::Current() { return Engine::Current().Service<GraphicRegistry>(); }

void GraphicRegistry::Add(Graphic& graphic) {
    // Adding twice keeps the first slot, so the graphic is not visited twice.
    for (const auto& h : m_Graphics)
        if (h.Get() == &graphic) return;
    m_Graphics.emplace_back(&graphic);
}

void GraphicRegistry::Remove(Graphic& graphic) {
    for (auto& h : m_Graphics)
        if (h.Get() == &graphic) h = nullptr;  // compacted after the walk or now
    // Erasing during a walk would shift later graphics down under the loop's index and skip one.
    if (!m_Walking) std::erase_if(m_Graphics, [](const Handle<Graphic>& h) { return !h; });
}

void GraphicRegistry::RebuildDirty() {
    m_Walking = true;
    // The size is read again on each pass, so a graphic added during the walk is also reached in
    // it.
    for (size_t i = 0; i < m_Graphics.size(); ++i) {  // by index: rebuilds may enable graphics
        Graphic* graphic = m_Graphics[i].Get();
        if (!graphic || !graphic->FillsMesh() || !graphic->IsActiveAndEnabled()) continue;
        // Must come before the dirty test, as a moved or resized rectangle is only noticed here.
        graphic->CheckRectangle();
        if (graphic->IsDirty()) graphic->Rebuild(CanvasUpdate::PreRender);
    }
    m_Walking = false;
    std::erase_if(m_Graphics, [](const Handle<Graphic>& h) { return !h; });
}

size_t GraphicRegistry::Count() const {
    // Slots of destroyed graphics can linger until the next compaction, so the vector's size may
    // be too high.
    return static_cast<size_t>(std::count_if(m_Graphics.begin(), m_Graphics.end(), [](auto& h) { return bool(h); }));
}

}  // namespace Platform
