#include "platform/scene/StepList.h"

#include <algorithm>
#include <utility>

#include "platform/loop/Assert.h"

namespace Platform {

namespace {
// Before a walk, gaps are closed once the vacant places are at least 1/64 of the entries that
// closing them moves: each closing is paid by the removals since the last (at most 64 moves
// each), and a walk passes at most one vacant place for 64 live ones.
constexpr size_t kMovesPerVacancy = 64;
}  // namespace

StepList::Walk::Walk(StepList& list, uint64_t createdBefore)
    : m_List(list), m_CreatedBefore(createdBefore), m_Outer(list.m_Walks) {
    if (!m_Outer) {
        list.Tidy();
    } else {
        // A walk inside a walk of the same list: components waiting for a place get it now, so
        // this walk reaches them too; the outer walks' positions follow.
        for (const Pending& p : std::exchange(list.m_Pending, {})) list.Insert(list.PlaceOf(p.order), p.entry, p.order);
    }
    end = list.m_Entries.size();
    list.m_Walks = this;
}

StepList::Walk::~Walk() { m_List.m_Walks = m_Outer; }

size_t StepList::PlaceOf(uint64_t order) const {
    const uint64_t* orders = m_Orders.data();
    const size_t count = m_Orders.size();
    if (count == 0 || order <= orders[0]) return 0;
    if (order > orders[count - 1]) return count;
    // Orders come from one counter, so they spread fairly evenly: start where an even spread
    // puts this one, gallop out to a range that holds it, then halve that range. Every step
    // keeps orders[low] < order <= orders[high].
    const double spread = static_cast<double>(order - orders[0]) / static_cast<double>(orders[count - 1] - orders[0]);
    const size_t guess = std::min(count - 1, static_cast<size_t>(spread * static_cast<double>(count - 1)));
    size_t low = 0;
    size_t high = count - 1;
    size_t step = 1;
    if (orders[guess] < order) {
        for (low = guess; low + step < count - 1; step *= 2) {
            if (orders[low + step] >= order) {
                high = low + step;
                break;
            }
            low += step;
        }
    } else {
        for (high = guess; high > step; step *= 2) {
            if (orders[high - step] < order) {
                low = high - step;
                break;
            }
            high -= step;
        }
    }
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (orders[middle] < order ? low : high) = middle;
    }
    return high;
}

void StepList::Add(Component* component, uint64_t order, bool check) {
    const uintptr_t entry = reinterpret_cast<uintptr_t>(component) | (check ? kCheck : 0);
    const size_t place = PlaceOf(order);
    if (place < m_Orders.size() && m_Orders[place] == order) {  // back into its own place
        if (m_Entries[place] == kVacant) --m_Vacant;
        m_Entries[place] = entry;
        return;
    }
    if (AWalkMustReach(place, order)) {
        Insert(place, entry, order);
    } else if (place == m_Orders.size()) {  // the usual case: a new component, after all others
        QUON_ASSERT(m_Orders.empty() || m_Orders.back() < order, "step list orders rise strictly");
        m_Entries.push_back(entry);
        m_Orders.push_back(order);
    } else {
        m_Pending.push_back({entry, order});  // behind every walk: merged at the next tidy
    }
}

void StepList::Remove(uint64_t order) {
    const size_t place = PlaceOf(order);
    if (place < m_Orders.size() && m_Orders[place] == order) {
        if (m_Entries[place] != kVacant) Vacate(place);
        if (!m_Walks) CloseGaps(false);
        return;
    }
    auto it = std::find_if(m_Pending.begin(), m_Pending.end(), [order](const Pending& p) { return p.order == order; });
    if (it != m_Pending.end()) {
        *it = m_Pending.back();
        m_Pending.pop_back();
    }
}

void StepList::Vacate(size_t index) {
    m_Entries[index] = kVacant;
    ++m_Vacant;
    m_FirstVacantOrder = std::min(m_FirstVacantOrder, m_Orders[index]);
}

bool StepList::AWalkMustReach(size_t place, uint64_t order) const {
    // Within a walk's range, ahead of it, and made before it began (later ones wait).
    for (const Walk* w = m_Walks; w; w = w->m_Outer)
        if (w->at < place && place <= w->end && order < w->m_CreatedBefore) return true;
    return false;
}

void StepList::Insert(size_t place, uintptr_t entry, uint64_t order) {
    QUON_ASSERT(place == 0 || m_Orders[place - 1] < order, "step list orders rise strictly");
    QUON_ASSERT(place == m_Orders.size() || order < m_Orders[place], "step list orders rise strictly");
    m_Entries.insert(m_Entries.begin() + static_cast<ptrdiff_t>(place), entry);
    m_Orders.insert(m_Orders.begin() + static_cast<ptrdiff_t>(place), order);
    for (Walk* w = m_Walks; w; w = w->m_Outer) {
        if (place <= w->at) {  // behind it: the walk's own entry moved up one
            ++w->at;
            ++w->end;
        } else if (place <= w->end && order < w->m_CreatedBefore) {
            ++w->end;
        }
    }
}

void StepList::MergePending() {
    if (m_Pending.empty()) return;
    // Usually already in order: whole objects and subtrees come back in the order they were made.
    const auto byOrder = [](const Pending& a, const Pending& b) { return a.order < b.order; };
    if (!std::is_sorted(m_Pending.begin(), m_Pending.end(), byOrder)) std::sort(m_Pending.begin(), m_Pending.end(), byOrder);
    // From the back, in place: only the entries after the first newcomer move.
    size_t from = m_Entries.size();
    size_t pending = m_Pending.size();
    size_t to = from + pending;
    m_Entries.resize(to);
    m_Orders.resize(to);
    while (pending > 0) {
        --to;
        if (from > 0 && m_Orders[from - 1] > m_Pending[pending - 1].order) {
            --from;
            m_Entries[to] = m_Entries[from];
            m_Orders[to] = m_Orders[from];
        } else {
            --pending;
            m_Entries[to] = m_Pending[pending].entry;
            m_Orders[to] = m_Pending[pending].order;
        }
    }
    m_Pending.clear();
    CheckRising(to > 0 ? to - 1 : 0, m_Entries.size());  // what moved, and the entry before it
}

void StepList::CloseGaps(bool beforeWalk) {
    while (!m_Entries.empty() && m_Entries.back() == kVacant) {
        m_Entries.pop_back();
        m_Orders.pop_back();
        --m_Vacant;
    }
    if (m_Vacant == 0) {
        m_FirstVacantOrder = std::numeric_limits<uint64_t>::max();
        return;
    }
    // Between walks the gaps only have to stay bounded (at most half the places) until the next
    // walk closes them: a long run of removals without frames moves each entry a few times.
    if (!beforeWalk && m_Vacant * 2 < m_Entries.size()) return;
    const size_t first = PlaceOf(m_FirstVacantOrder);
    if (beforeWalk && m_Vacant * kMovesPerVacancy < m_Entries.size() - first) return;
    size_t kept = first;
    for (size_t i = first; i < m_Entries.size(); ++i) {
        if (m_Entries[i] == kVacant) continue;
        m_Entries[kept] = m_Entries[i];
        m_Orders[kept] = m_Orders[i];
        ++kept;
    }
    m_Entries.resize(kept);
    m_Orders.resize(kept);
    CheckRising(first > 0 ? first - 1 : 0, kept);
    m_Vacant = 0;
    m_FirstVacantOrder = std::numeric_limits<uint64_t>::max();
}

void StepList::CheckRising([[maybe_unused]] size_t from, [[maybe_unused]] size_t to) const {
    QUON_ASSERT(m_Entries.size() == m_Orders.size(), "step list entries and orders have one length");
#if QUON_ASSERTS
    for (size_t i = from + 1; i < to; ++i) QUON_ASSERT(m_Orders[i - 1] < m_Orders[i], "step list orders rise strictly");
#endif
}

void StepList::CheckInvariants() const {
    CheckRising(0, m_Orders.size());
    size_t vacant = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i] != kVacant) continue;
        ++vacant;
        QUON_ASSERT(m_FirstVacantOrder <= m_Orders[i], "no vacant place lies before the first vacant order");
    }
    QUON_ASSERT(vacant == m_Vacant, "the vacant count matches the vacant places");
    for (const Pending& p : m_Pending) {
        const size_t place = PlaceOf(p.order);
        QUON_ASSERT(place == m_Orders.size() || m_Orders[place] != p.order, "a pending component has no place yet");
        QUON_ASSERT(!AWalkMustReach(place, p.order), "no walk still has to reach a pending component");
    }
    for (const Walk* w = m_Walks; w; w = w->m_Outer)
        QUON_ASSERT(w->end <= m_Entries.size(), "a walk ends within the list");
}

void StepList::Tidy() {
    MergePending();
    CloseGaps(true);
}

}  // namespace Platform
