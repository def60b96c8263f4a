#include "platform/scene/Handle.h"

#include <vector>

namespace Platform {
namespace {

struct Slot {
    EngineObject* object = nullptr;
    uint32_t generation = 1;
};

struct Table {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used
    std::vector<uint32_t> freeSlots;
    size_t live = 0;
};

Table& TheTable() {
    static Table table;
    return table;
}

HandleId Insert(EngineObject* object) {
    Table& t = TheTable();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[index].object = object;
    ++t.live;
    return HandleId{index, t.slots[index].generation};
}

void Release(HandleId id) {
    Table& t = TheTable();
    if (id.index == 0 || id.index >= t.slots.size()) return;
    Slot& slot = t.slots[id.index];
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

namespace HandleTable {
EngineObject* Lookup(HandleId id) {
    Table& t = TheTable();
    if (id.generation == 0 || id.index >= t.slots.size()) return nullptr;
    const Slot& slot = t.slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}
size_t LiveCount() { return TheTable().live; }
}  // namespace HandleTable

}  // namespace Platform
