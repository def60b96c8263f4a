#include "platform/ui/GraphicRegistry.h"

#include <algorithm>

#include "platform/scene/SceneObject.h"
#include "platform/scene/SceneStamp.h"
#include "platform/ui/Graphic.h"

namespace Platform {

GraphicRegistry::GraphicRegistry(Engine& engine) {
    SceneStamp::AddReader(&m_LogPosition);
    engine.AddPhaseHook(FramePhase::UiRebuild, [this] { RebuildDirty(); });
}

GraphicRegistry::~GraphicRegistry() { SceneStamp::RemoveReader(&m_LogPosition); }

GraphicRegistry& GraphicRegistry::Current() { return Engine::Current().Service<GraphicRegistry>(); }

void GraphicRegistry::Add(Graphic& graphic) {
    if (graphic.m_RegistryIndex != Graphic::kNoIndex) return;
    graphic.m_RegistryIndex = static_cast<uint32_t>(m_Graphics.size());
    m_Graphics.emplace_back(&graphic);
    if (graphic.IsDirty()) Queue(graphic);
}

void GraphicRegistry::Remove(Graphic& graphic) {
    const uint32_t index = graphic.m_RegistryIndex;
    if (index == Graphic::kNoIndex) return;
    graphic.m_RegistryIndex = Graphic::kNoIndex;
    m_Graphics[index] = nullptr;
    ++m_Holes;
    // A queued graphic stays in the dirty list; the pass skips it (or rebuilds it once it is
    // enabled again and queued anew).
    if (!m_Walking && m_Holes > m_Graphics.size() / 2) Compact();
}

void GraphicRegistry::Queue(Graphic& graphic) {
    if (graphic.m_Queued || graphic.m_RegistryIndex == Graphic::kNoIndex) return;
    graphic.m_Queued = true;
    m_Dirty.emplace_back(&graphic);
}

void GraphicRegistry::QueueAt(SceneObject& object) {
    for (const auto& c : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(c.get())) Queue(*graphic);
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (SceneObject* child = object.Child(i).Get()) QueueAt(*child);
}

// The graphics whose rectangles may have changed since the last pass.
void GraphicRegistry::QueueResized() {
    const SceneStamp::Entry* begin = nullptr;
    const SceneStamp::Entry* end = nullptr;
    if (!SceneStamp::ReadLog(m_LogPosition, begin, end)) {
        for (const auto& h : m_Graphics)  // entries were dropped: every rectangle is checked
            if (Graphic* graphic = h.Get()) Queue(*graphic);
    } else {
        for (const SceneStamp::Entry* e = begin; e != end; ++e)
            if (e->change == SceneStamp::Change::Resized)
                if (auto* object = static_cast<SceneObject*>(HandleTable::Lookup(e->object))) QueueAt(*object);
    }
    m_LogPosition = SceneStamp::LogEnd();
}

void GraphicRegistry::RebuildDirty() {
    QueueResized();
    // In the order the graphics were enabled; a destroyed or disabled one is dropped.
    std::erase_if(m_Dirty, [](const Handle<Graphic>& h) {
        Graphic* graphic = h.Get();
        if (graphic && graphic->m_RegistryIndex == Graphic::kNoIndex) graphic->m_Queued = false;
        return !graphic || !graphic->m_Queued;
    });
    std::sort(m_Dirty.begin(), m_Dirty.end(), [](const Handle<Graphic>& a, const Handle<Graphic>& b) {
        return a.Get()->m_RegistryIndex < b.Get()->m_RegistryIndex;
    });
    m_Walking = true;
    if (++m_Pass == 0) m_Pass = 1;
    // By index: rebuilds may enable or dirty graphics, which this pass rebuilds too, once each.
    for (size_t i = 0; i < m_Dirty.size(); ++i) {
        Graphic* graphic = m_Dirty[i].Get();
        if (!graphic) continue;
        if (graphic->m_RebuiltPass == m_Pass) {
            m_Later.push_back(m_Dirty[i]);  // still queued
            continue;
        }
        graphic->m_RebuiltPass = m_Pass;
        if (graphic->FillsMesh() && graphic->IsActiveAndEnabled()) {
            graphic->CheckRectangle();
            if (graphic->IsDirty()) graphic->Rebuild(CanvasUpdate::PreRender);
        }
        // After the rebuild: marks its own rebuild makes are cleared by it.
        graphic->m_Queued = false;
    }
    m_Walking = false;
    m_Dirty.swap(m_Later);
    m_Later.clear();
    if (m_Holes > m_Graphics.size() / 2) Compact();
}

void GraphicRegistry::Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < m_Graphics.size(); ++i) {
        Graphic* graphic = m_Graphics[i].Get();
        if (!graphic || graphic->m_RegistryIndex != i) continue;
        graphic->m_RegistryIndex = static_cast<uint32_t>(kept);
        m_Graphics[kept++] = m_Graphics[i];
    }
    m_Graphics.resize(kept);
    m_Holes = 0;
}

size_t GraphicRegistry::Count() const {
    // Slots of destroyed graphics can linger until the next compaction, so the vector's size may
    // be too high.
    return static_cast<size_t>(std::count_if(m_Graphics.begin(), m_Graphics.end(), [](auto& h) { return bool(h); }));
}

}  // namespace Platform
