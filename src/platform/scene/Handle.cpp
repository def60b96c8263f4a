/*
 * Ties an engine object to a slot in the shared handle table for its whole lifetime: construction
 * and copying take a slot, destruction returns it with a raised generation, so that older handles
 * stop matching.
 */
#include "platform/scene/Handle.h"

#include "platform/loop/Assert.h"

namespace Platform {
namespace {

HandleId Insert(EngineObject* object) {
    QUON_ASSERT(MainThread::IsCurrent(), "engine objects are made on the main thread only");
    auto& t = HandleTable::g_Slots;
    uint32_t index;
    if (!t.freeSlots.empty()) {
        // The slot freed last is reused first, already at its new generation: after {5, 1} is
        // released, {5, 2} is handed out.
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(HandleTable::Slot{});
    }
    t.slots[index].object = object;
    ++t.live;
    return HandleId{index, t.slots[index].generation};
}

void Release(HandleId id) {
    QUON_ASSERT(MainThread::IsCurrent(), "engine objects are destroyed on the main thread only");
    auto& t = HandleTable::g_Slots;
    if (id.index == 0 || id.index >= t.slots.size()) return;
    HandleTable::Slot& slot = t.slots[id.index];
    // A stale id must not free a slot that now belongs to another object.
    if (slot.generation != id.generation) return;
    slot.object = nullptr;
    // Generation 0 is the null handle; skip it on wrap-around.
    if (++slot.generation == 0) slot.generation = 1;
    t.freeSlots.push_back(id.index);
    --t.live;
}

}  // namespace

EngineObject::EngineObject() : m_HandleId(Insert(this)) {}
EngineObject::EngineObject(const EngineObject&) : m_HandleId(Insert(this)) {}
EngineObject::~EngineObject() { Release(m_HandleId); }

}  // namespace Platform
