#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/CSingletonProperty.h"
#include "platform/loop/Engine.h"

using namespace Framework;

namespace {

// Atomic because construction happens on whichever thread arrives first, and a faulty build could
// run on several at once.
std::atomic<int> g_Constructed{0};
std::atomic<int> g_Inits{0};

struct Slow : ISingleton {
    Slow() {
        ++g_Constructed;
        // Holds construction open long enough for the other threads to arrive while it is still
        // under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool initedAfterConstruction = false;
    void OnSingletonInit() override {
        ++g_Inits;
        initedAfterConstruction = true;
    }
};

int g_Failures = 0;
struct FailsOnce : ISingleton {
    FailsOnce() {
        // The first construction throws and later ones succeed, so one type covers both the
        // failure and the retry.
        if (g_Failures++ == 0) throw std::runtime_error("no resources yet");
    }
    void OnSingletonInit() override {}
};

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Constructed = 0;
        g_Inits = 0;
    }
};

TEST_F(SingletonTest, ConcurrentFirstCallsBuildOneInstanceInitialisedOnce) {
    std::vector<Slow*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own slot, so the vector needs no lock, and it is read only after the joins.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &CSingletonProperty<Slow>::Instance(); });
    for (auto& t : threads) t.join();
    for (Slow* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(g_Constructed, 1);
    EXPECT_EQ(g_Inits, 1);
    EXPECT_TRUE(seen[0]->initedAfterConstruction);
}

TEST_F(SingletonTest, DisposeAndEngineResetForgetTheInstance) {
    CSingletonProperty<Slow>::Instance();
    CSingletonProperty<Slow>::Dispose();
    EXPECT_FALSE(CSingletonProperty<Slow>::Exists());
    CSingletonProperty<Slow>::Instance();
    EXPECT_EQ(g_Constructed, 2);
    Platform::Engine::Reset();
    EXPECT_FALSE(CSingletonProperty<Slow>::Exists());
}

TEST_F(SingletonTest, AFailedCreationReachesTheCallerAndReleasesTheLock) {
    EXPECT_THROW(CSingletonProperty<FailsOnce>::Instance(), std::runtime_error);
    EXPECT_FALSE(CSingletonProperty<FailsOnce>::Exists());
    EXPECT_NO_THROW(CSingletonProperty<FailsOnce>::Instance());  // would deadlock if the lock stayed
    EXPECT_TRUE(CSingletonProperty<FailsOnce>::Exists());
}

}  // namespace
