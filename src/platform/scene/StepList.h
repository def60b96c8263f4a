// One step's walk list: the components that get that step, in creation order.
//
// The scene lists a component while it is ready (its enable step ran and it is not marked for
// destroy) and takes it out as soon as that changes, so a walk calls the entries it reaches
// without reading anything of the component first. Entries are component pointers; the low bit,
// kCheck, marks an entry the walk must look at before its call (not started yet, or its type not
// yet known to have the step).
// kVacant marks the place of a component taken out: places stay until the list is tidied, so
// indices hold still during a walk and a component put back soon refills its own place.
//
// Invariants: m_Entries and m_Orders have one length and the orders rise strictly (a vacant
// place keeps its order); a listed component is either in m_Entries or, while its place waits
// to be made, in m_Pending, never both; m_Pending never holds a component that a walk in progress
// still has to reach; walks in progress are chained from m_Walks, innermost first.
// Each change checks what it touched (QUON_ASSERT): the places it moved or the neighbours of the
// one it filled, so a walk stays linear; CheckInvariants checks the whole list, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Platform {

class Component;

class StepList {
public:
    static constexpr uintptr_t kCheck = 1;
    static constexpr uintptr_t kVacant = kCheck;  // no component, and marked so the walk looks

    // A walk in progress, for as long as it lives. The entry at `at` is the one being stepped;
    // it stops at `end`, so components created during the walk wait for the next one. Starting
    // the outermost walk tidies the list first.
    class Walk {
    public:
        Walk(StepList& list, uint64_t createdBefore);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        size_t at = 0;
        size_t end = 0;

    private:
        friend class StepList;
        StepList& m_List;
        uint64_t m_CreatedBefore;  // creation orders from here on were made during the walk
        Walk* m_Outer;
    };

    // Lists a component at its creation order. check: the walk must look before calling it.
    void Add(Component* component, uint64_t order, bool check);
    // Takes out the component listed at that order (a no-op when none is).
    void Remove(uint64_t order);

    uintptr_t At(size_t index) const { return m_Entries[index]; }
    bool Holds(size_t index, const Component* component) const {
        return (m_Entries[index] & ~kCheck) == reinterpret_cast<uintptr_t>(component);
    }
    void Vacate(size_t index);
    void ClearCheck(size_t index) { m_Entries[index] &= ~kCheck; }

    // Listed components, and the places an outermost walk would visit (for tests and benches).
    size_t Count() const { return m_Entries.size() - m_Vacant + m_Pending.size(); }
    size_t Places() const { return m_Entries.size(); }
    // The place holding that order, or the one it would take: the first whose order is not below.
    size_t PlaceOf(uint64_t order) const;
    // Every invariant above over the whole list (QUON_ASSERT; linear, so for tests).
    void CheckInvariants() const;

private:
    struct Pending {
        uintptr_t entry;
        uint64_t order;
    };

    bool AWalkMustReach(size_t place, uint64_t order) const;
    void Insert(size_t place, uintptr_t entry, uint64_t order);
    void MergePending();
    void CloseGaps(bool beforeWalk);
    void Tidy();
    // Lengths agree and the orders rise strictly over places [from, to).
    void CheckRising(size_t from, size_t to) const;

    std::vector<uintptr_t> m_Entries;
    std::vector<uint64_t> m_Orders;
    std::vector<Pending> m_Pending;
    size_t m_Vacant = 0;
    uint64_t m_FirstVacantOrder = std::numeric_limits<uint64_t>::max();
    Walk* m_Walks = nullptr;
};

}  // namespace Platform
