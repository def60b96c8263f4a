// Random sequences of loads and releases keep every reference count balanced.
#include <random>
#include <thread>

#include "ResourceFixture.h"

using namespace ResourceTest;

// Runs random actions while keeping its own tally of references, then gives back exactly that
// tally and expects an empty cache. Out of ten actions three load synchronously, three load in the
// background, three release and one steps a frame.
TEST_F(ResourceFixture, RandomLoadsAndReleasesLeaveEverythingUnloaded) {
    // A small graph with shared dependencies and bundles whose files are missing.
    AddBundle("core");
    AddBundle("shared", {"core"});
    AddBundle("ui", {"shared", "core"});
    AddBundle("fx", {"core"});
    AddBundle("page1", {"ui", "shared", "core"});
    AddBundle("page2", {"ui", "fx", "shared", "core"});
    AddBundle("sound_a");
    AddMissing("broken");
    AddMissing("broken_page");
    const std::vector<std::string> names = {"core", "shared", "ui", "fx", "page1", "page2", "sound_a", "broken", "broken_page"};
    InitMgr();

    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // Background callbacks capture this map by reference, so the queue must be drained before
        // the pass ends.
        std::map<std::string, int> held;  // references the test owns, per bundle
        auto pick = [&] { return names[rng() % names.size()]; };
        for (int step = 0; step < 120; ++step) {
            const int action = static_cast<int>(rng() % 10);
            const std::string name = pick();
            if (action < 3) {
                Mgr().LoadAssetBundle(name);
                // Counted for the broken bundles too: a synchronous load of a missing file still
                // leaves a counted record.
                ++held[name];
            } else if (action < 6) {
                auto info = Request(name);
                // The tally grows on completion, not on request, because a failed background load
                // calls nothing and keeps no reference.
                info->loadCompleted = [&held, name](const std::string&, const Platform::BundlePtr&, EResType,
                                                    const Platform::ScriptParams&) { ++held[name]; };
                Mgr().LoadResObject(info, true);
            } else if (action < 9) {
                if (held[name] > 0) {
                    Mgr().UnloadAssetBundle(name);
                    --held[name];
                }
            } else {
                Frame();
                if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            for (const auto& [bundle, record] : Mgr().GameAssets())
                ASSERT_GE(record->refCount(), held[bundle]) << "seed " << seed << " step " << step << " " << bundle;
        }
        ASSERT_TRUE(FramesUntil([&] { return !Mgr().IsAsyncLoading() && Mgr().AsyncQueueLength() == 0; }));
        for (auto& [name, count] : held)
            while (count-- > 0) Mgr().UnloadAssetBundle(name);
        ASSERT_TRUE(FramesUntil([&] { return Mgr().GameAssets().empty() && Mgr().DelGameAssets().empty(); }))
            << "seed " << seed << ": " << Mgr().GameAssets().size() << " in use";
        // This message would mean that core was released more often than it was loaded.
        EXPECT_FALSE(log.Contains(LogLevel::Error, "CResourceMgr Error : core non - existent")) << "seed " << seed;
        // A file still marked as taken would make its next load be refused.
        for (const auto& name : names)
            EXPECT_FALSE(Platform::BundleSystem::Current().IsFileTaken((root / name).string())) << name;
    }
}
