#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/CDefaultPool.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"

using namespace Framework;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

// Counts constructions rather than allocations, so an allocation served from the cache leaves it
// unchanged.
int g_Constructed = 0;

struct Record : IPoolable {
    Record() { ++g_Constructed; }
    int value = 0;
    int recycles = 0;
    void OnRecycle() override {
        value = 0;
        ++recycles;
    }
};

using Pool = CDefaultPool<Record>;

class DefaultPoolTest : public ::testing::Test {
protected:
    void SetUp() override { g_Constructed = 0; }
};

TEST_F(DefaultPoolTest, FreshPoolConstructsOnAllocate) {
    auto r = Pool::Instance().Allocate();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isRecycle);
    EXPECT_EQ(g_Constructed, 1);
    // The count covers cached records only, so one that is handed out is not included. The limit
    // of 5 applies when Init was not called.
    EXPECT_EQ(Pool::Instance().count(), 0);
    EXPECT_EQ(Pool::Instance().maxCount(), 5);
}

TEST_F(DefaultPoolTest, SixthRecycleIsRefusedButClearedAndStaysValid) {
    std::vector<std::shared_ptr<Record>> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(Pool::Instance().Allocate());
        // Values 1 to 6 are never 0, so a 0 after recycling proves that OnRecycle ran.
        records.back()->value = i + 1;
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Pool::Instance().Recycle(records[i]));
    // Watches the sixth record without adding an owner, so its expiry shows that the pool kept no
    // reference.
    std::weak_ptr<Record> sixth = records[5];
    EXPECT_FALSE(Pool::Instance().Recycle(records[5]));
    EXPECT_EQ(records[5]->recycles, 1);
    EXPECT_EQ(records[5]->value, 0);
    EXPECT_FALSE(records[5]->isRecycle);
    EXPECT_EQ(Pool::Instance().count(), 5);
    // The pool refused it; the holder's reference is all that keeps it.
    records[5].reset();
    EXPECT_TRUE(sixth.expired());
}

TEST_F(DefaultPoolTest, RepeatRecycleAndNullAreRefusedWithTheErrorLine) {
    LogCapture log;
    auto r = Pool::Instance().Allocate();
    EXPECT_TRUE(Pool::Instance().Recycle(r));
    // The first call marked the record as cached, so the second is refused before OnRecycle runs
    // again. That is why recycles stays at 1.
    EXPECT_FALSE(Pool::Instance().Recycle(r));
    EXPECT_FALSE(Pool::Instance().Recycle(nullptr));
    EXPECT_EQ(log.Count(LogLevel::Error, "recycle obj is null or repeat recycle"), 2u);
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(Pool::Instance().count(), 1);
    EXPECT_EQ(r->recycles, 1);
}

TEST_F(DefaultPoolTest, LastRecycledIsFirstAllocatedAndCanBeRecycledAgain) {
    auto a = Pool::Instance().Allocate();
    auto b = Pool::Instance().Allocate();
    Pool::Instance().Recycle(a);
    Pool::Instance().Recycle(b);
    auto again = Pool::Instance().Allocate();
    EXPECT_EQ(again, b);
    EXPECT_FALSE(again->isRecycle);
    // Works only because Allocate cleared the recycled mark; otherwise this would be refused as a
    // repeat.
    EXPECT_TRUE(Pool::Instance().Recycle(again));
    EXPECT_EQ(g_Constructed, 2);
}

TEST_F(DefaultPoolTest, InitSetsTheLimitAndPrefillsTheSmallerCount) {
    struct Case {
        int maxCount, initCount, cached;
    };
    // The prefill is the smaller of the two numbers: a limit of 3 with 10 asked for caches 3, and
    // a limit of 10 with 2 asked for caches 2. A limit of 0 prefills nothing, even with 4 asked
    // for.
    for (Case c : {Case{5, 0, 0}, Case{3, 10, 3}, Case{10, 2, 2}, Case{0, 4, 0}}) {
        // Each case needs a new pool, or records cached by the case before would be counted too.
        CSingletonProperty<Pool>::Dispose();
        Pool::Instance().Init(c.maxCount, c.initCount);
        EXPECT_EQ(Pool::Instance().maxCount(), c.maxCount);
        EXPECT_EQ(Pool::Instance().count(), c.cached) << c.maxCount << "," << c.initCount;
    }
}

TEST_F(DefaultPoolTest, LimitOfZeroOrLessCachesEverything) {
    for (int limit : {0, -1}) {
        CSingletonProperty<Pool>::Dispose();
        Pool::Instance().Init(limit, 0);
        // Twelve is well above the default limit of 5, so a pool that ignored the limit passed to
        // Init would refuse some of them.
        for (int i = 0; i < 12; ++i) EXPECT_TRUE(Pool::Instance().Recycle(std::make_shared<Record>()));
        EXPECT_EQ(Pool::Instance().count(), 12);
    }
}

TEST_F(DefaultPoolTest, LoweringTheLimitDropsNewestCachedFirstAndUnlimitedKeepsThem) {
    std::vector<std::shared_ptr<Record>> kept;
    for (int i = 0; i < 5; ++i) {
        kept.push_back(std::make_shared<Record>());
        Pool::Instance().Recycle(kept.back());
    }
    Pool::Instance().SetMaxCount(2);
    EXPECT_EQ(Pool::Instance().count(), 2);
    // Records 0 to 4 were cached in order, so lowering the limit to 2 dropped 4, 3 and 2. Record 1
    // is then the newest left and comes out first.
    EXPECT_EQ(Pool::Instance().Allocate(), kept[1]);
    Pool::Instance().SetMaxCount(0);
    // One record remains after the allocation. Zero means no limit here, so it must not be trimmed
    // away.
    EXPECT_EQ(Pool::Instance().count(), 1);
    EXPECT_EQ(Pool::Instance().maxCount(), 0);
}

TEST_F(DefaultPoolTest, ClearDropsTheCacheWithoutAnotherRecycleAndKeepsTheLimit) {
    Pool::Instance().Init(3, 3);
    auto held = Pool::Instance().Allocate();
    Pool::Instance().Recycle(held);
    // The record is in the cache at this point. The local pointer keeps it alive so its recycle
    // count can be read after the cache lets go.
    Pool::Instance().Clear();
    EXPECT_EQ(Pool::Instance().count(), 0);
    EXPECT_EQ(Pool::Instance().maxCount(), 3);
    EXPECT_EQ(held->recycles, 2);  // prefill and return only; still valid for its holder
}

TEST_F(DefaultPoolTest, EngineResetForgetsThePool) {
    Pool::Instance().Init(2, 2);
    Platform::Engine::Reset();
    EXPECT_FALSE(CSingletonProperty<Pool>::Exists());
    EXPECT_EQ(Pool::Instance().count(), 0);
    EXPECT_EQ(Pool::Instance().maxCount(), 5);
}

}  // namespace
