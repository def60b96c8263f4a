// The step list on its own: what a walk in progress reaches as entries come and go around it.
// Entries are addresses of plain slots (the list never reads them), their orders the slot numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/scene/StepList.h"

using namespace Platform;

namespace {

alignas(8) uint64_t g_Slots[64];
Component* Entry(int n) { return reinterpret_cast<Component*>(&g_Slots[n]); }

// The orders a walk reaches from its current place to its end, skipping vacant places.
std::string Ahead(const StepList& list, const StepList::Walk& walk) {
    std::string out;
    for (size_t i = walk.at; i < walk.end; ++i) {
        const uintptr_t entry = list.At(i);
        if (entry == StepList::kVacant) continue;
        const auto* slot = reinterpret_cast<const uint64_t*>(entry & ~StepList::kCheck);
        out += std::to_string(slot - g_Slots) + " ";
    }
    return out;
}

StepList Listed(std::initializer_list<int> orders) {
    StepList list;
    for (int n : orders) list.Add(Entry(n), static_cast<uint64_t>(n), false);
    return list;
}

TEST(StepListTest, AWalkReachesWhatIsAddedAheadOfItAndNothingBehindOrNewer) {
    struct Case {
        const char* name;
        int addOrder;  // the walk stands on 20; 40 and up were made during the walk
        const char* ahead;
    };
    const Case cases[] = {
        {"ahead, within the walk", 25, "20 25 30 "},
        {"ahead, after the last", 35, "20 30 35 "},
        {"behind", 15, "20 30 "},
        {"made during the walk", 45, "20 30 "},
    };
    for (const Case& test : cases) {
        StepList list = Listed({10, 20, 30});
        StepList::Walk walk(list, 40);
        walk.at = 1;
        list.Add(Entry(test.addOrder), static_cast<uint64_t>(test.addOrder), false);
        EXPECT_EQ(Ahead(list, walk), test.ahead) << test.name;
        EXPECT_EQ(list.Count(), 4u) << test.name;
    }
}

TEST(StepListTest, ARemovedEntryKeepsItsPlaceDuringAWalkAndComesBackToIt) {
    StepList list = Listed({10, 20, 30, 40});
    {
        StepList::Walk walk(list, 50);
        walk.at = 1;
        list.Remove(30);
        list.Remove(10);
        EXPECT_EQ(Ahead(list, walk), "20 40 ");
        list.Add(Entry(30), 30, false);
        list.Add(Entry(10), 10, false);
        EXPECT_EQ(Ahead(list, walk), "20 30 40 ");
        EXPECT_EQ(list.Places(), 4u);
    }
    // Between walks a removal at the end goes at once, and gaps once they are half the places;
    // entries put back behind a closed gap find their place again by order.
    list.Remove(40);
    EXPECT_EQ(list.Places(), 3u);
    list.Remove(10);
    EXPECT_EQ(list.Places(), 3u);
    list.Remove(20);
    EXPECT_EQ(list.Places(), 1u);
    list.Add(Entry(20), 20, false);
    list.Add(Entry(10), 10, false);
    list.Add(Entry(5), 5, false);
    EXPECT_EQ(list.Count(), 4u);
    StepList::Walk walk(list, 50);
    EXPECT_EQ(Ahead(list, walk), "5 10 20 30 ");
}

TEST(StepListTest, AWalkInsideAWalkReachesEntriesWaitingForAPlaceAndTheOuterOneKeepsItsOwn) {
    StepList list = Listed({10, 30, 50});
    StepList::Walk outer(list, 60);
    outer.at = 1;  // on 30
    list.Add(Entry(20), 20, false);  // behind the outer walk: waits for a place
    list.Add(Entry(40), 40, false);  // ahead: placed at once
    {
        StepList::Walk inner(list, 60);
        EXPECT_EQ(Ahead(list, inner), "10 20 30 40 50 ");
    }
    EXPECT_EQ(Ahead(list, outer), "30 40 50 ");
}

// The place search starts from an even spread: orders bunched, far apart or dense must all give
// the first place not below the order asked for.
TEST(StepListTest, FindsThePlaceOfAnyOrderHoweverTheOrdersSpread) {
    std::mt19937_64 rng(7);
    const uint64_t gaps[] = {1, 3, 1000, uint64_t{1} << 40};
    for (int round = 0; round < 200; ++round) {
        StepList list;
        std::vector<uint64_t> orders;
        uint64_t order = rng() % 5;
        const size_t count = rng() % 300;
        for (size_t i = 0; i < count; ++i) {
            order += 1 + rng() % gaps[rng() % 4];
            orders.push_back(order);
            list.Add(Entry(0), order, false);
        }
        for (int probe = 0; probe < 50; ++probe) {
            uint64_t asked = orders.empty() ? rng() % 10 : orders[rng() % orders.size()] - rng() % 3 + 1;
            if (probe == 0) asked = 0;
            if (probe == 1) asked = order + 1;
            const size_t expected = static_cast<size_t>(std::lower_bound(orders.begin(), orders.end(), asked) - orders.begin());
            ASSERT_EQ(list.PlaceOf(asked), expected) << "round " << round << ", order " << asked;
        }
    }
}

// Random adds and removes, some inside walks nested two deep, against a model of which orders
// are listed; the whole list's invariants hold after every change.
TEST(StepListTest, KeepsItsInvariantsThroughRandomChangesInsideAndOutsideWalks) {
    std::mt19937 rng(11);
    StepList list;
    std::vector<bool> listed(64, false);
    const auto change = [&] {
        const int n = static_cast<int>(rng() % 64);
        if (listed[n]) {
            list.Remove(static_cast<uint64_t>(n));
        } else {
            list.Add(Entry(n), static_cast<uint64_t>(n), rng() % 2 == 0);
        }
        listed[n] = !listed[n];
        list.CheckInvariants();
    };
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 5; ++i) change();
        StepList::Walk outer(list, 64);
        for (; outer.at < outer.end; ++outer.at) {
            if (rng() % 4 == 0) change();
            if (rng() % 16 == 0) {
                StepList::Walk inner(list, 64);
                for (; inner.at < inner.end; inner.at += 3) change();
            }
        }
        list.CheckInvariants();
    }
    EXPECT_EQ(list.Count(), static_cast<size_t>(std::count(listed.begin(), listed.end(), true)));
}

}  // namespace
