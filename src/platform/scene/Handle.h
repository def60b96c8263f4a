// Generation-checked handles to engine objects (scene objects and components).
// A handle never owns; it tests as missing once its object is destroyed, and a slot reused by
// a newer object never answers an old handle. Dereferencing a missing handle throws
// MissingObjectError (a clear error, never a crash); Get() returns nullptr instead.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Platform {

class MissingObjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HandleId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: the null handle
    bool operator==(const HandleId&) const = default;
    explicit operator bool() const { return generation != 0; }
};

// Base of every object a handle can refer to.
class EngineObject {
public:
    EngineObject();
    virtual ~EngineObject();
    EngineObject(const EngineObject&);  // a copy gets a handle slot of its own
    EngineObject& operator=(const EngineObject&) { return *this; }

    HandleId GetHandleId() const { return m_HandleId; }

private:
    HandleId m_HandleId;
};

// The process-wide slot table behind handles (main thread only). The lookup is inline: it runs
// for every handle dereference on hot paths (tweens check their targets every step).
namespace HandleTable {
struct Slot {
    EngineObject* object = nullptr;
    uint32_t generation = 1;  // never 0, so the null handle {0, 0} never matches
};
struct Slots {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used
    std::vector<uint32_t> freeSlots;
    size_t live = 0;
};
inline Slots g_Slots;

inline EngineObject* Lookup(HandleId id) {
    const auto& slots = g_Slots.slots;
    if (id.index >= slots.size()) return nullptr;
    const Slot& slot = slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}
inline size_t LiveCount() { return g_Slots.live; }
}  // namespace HandleTable

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : m_Id(object ? object->GetHandleId() : HandleId{}) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : m_Id(other.Id()) {}

    // The object, or nullptr once it is destroyed.
    T* Get() const { return static_cast<T*>(HandleTable::Lookup(m_Id)); }
    bool IsAlive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsAlive(); }

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

    HandleId Id() const { return m_Id; }
    bool IsNull() const { return !m_Id; }  // never set (a destroyed object is not null, it is missing)
    void Reset() { m_Id = {}; }

    bool operator==(const Handle& other) const { return m_Id == other.m_Id; }

    static Handle FromId(HandleId id) {
        Handle h;
        h.m_Id = id;
        return h;
    }

private:
    T& Checked() const {
        T* p = Get();
        if (!p) throw MissingObjectError("the referenced object has been destroyed or was never set");
        return *p;
    }
    HandleId m_Id;
};

// Checked downcast between handle types (empty when the object is not a U).
template <class U, class T>
Handle<U> HandleCast(const Handle<T>& h) {
    return Handle<U>(dynamic_cast<U*>(h.Get()));
}

}  // namespace Platform

template <class T>
struct std::hash<Platform::Handle<T>> {
    size_t operator()(const Platform::Handle<T>& h) const noexcept {
        return (static_cast<size_t>(h.Id().index) << 32) ^ h.Id().generation;
    }
};
