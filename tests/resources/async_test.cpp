/*
 * Exercises background loading through LoadResObject with its second argument true. A request
 * waits in a queue, engine frames move the queue on, and the file is read in real time on a
 * worker, so tests wait with FramesUntil instead of counting frames. Completion is seen through
 * the calls vector and ownership through the reference counts. The later tests mix in synchronous
 * loads and releases while a request is queued or being read, where a bundle could otherwise be
 * opened twice or lose a reference.
 */
#include <thread>

#include "ResourceFixture.h"
#include "platform/bundle/BundleSystem.h"

using namespace ResourceTest;

TEST_F(ResourceFixture, TwoAsyncRequestsForOneAbsentBundleReadItOnceAndBothComplete) {
    AddBundle("a");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls, "first"), true);
    // The capital letter checks that async requests are matched without regard to case: both end
    // up on the record "a".
    Mgr().LoadResObject(Request("A", &calls, "second"), true);
    EXPECT_EQ(Mgr().AsyncQueueLength(), 1u) << "one request per bundle waits";
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(Count("a"), 2) << "the second request has a reference of its own";
    // The request that joins the queued one doesn't overwrite the record's resource name.
    EXPECT_EQ(Mgr().GetAssetBundleDontAddRef("a")->resName, "first");
    EXPECT_FALSE(log.Contains(LogLevel::Error, "bundle file " + (root / "a").string() +
                                                   " is already loaded; a second load is refused"));
}

TEST_F(ResourceFixture, AsyncRequestForABundleInUseCompletesBeforeReturning) {
    AddBundle("a");
    InitMgr();
    Mgr().LoadAssetBundle("a");
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    // No frame has run since the request, so the callback must have come from inside
    // LoadResObject.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Count("a"), 2);
}

TEST_F(ResourceFixture, DependencyIsReadFirstAndTheBundleStartsAFrameAfterIt) {
    AddBundle("a", {"b"});
    AddBundle("b");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    // The dependency takes a queue place of its own, beside the bundle that was asked for.
    EXPECT_EQ(Mgr().AsyncQueueLength(), 2u);
    int bLoadedFrame = 0, aStartFrame = 0;
    ASSERT_TRUE(FramesUntil([&] {
        // An empty queue means that a, the last entry, has been taken out for reading. Zero in
        // either variable means "not seen yet", so only the first sighting is kept.
        if (!bLoadedFrame && Known("b")) bLoadedFrame = Platform::Time::FrameCount();
        if (!aStartFrame && Mgr().AsyncQueueLength() == 0) aStartFrame = Platform::Time::FrameCount() ;
        return !calls.empty();
    }));
    EXPECT_FALSE(Known("a") && !bLoadedFrame);
    EXPECT_GT(aStartFrame, bLoadedFrame) << "a leaves the queue at a step after b has finished";
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_EQ(Count("a"), 1);
    EXPECT_EQ(Count("b"), 1);
}

TEST_F(ResourceFixture, SharedDependencyOfTwoAsyncRequestsKeepsBothReferences) {
    AddBundle("p", {"s"});
    AddBundle("q", {"s"});
    AddBundle("s");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("p", &calls), true);
    Mgr().LoadResObject(Request("q", &calls), true);
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    // One reference through p and one through q.
    EXPECT_EQ(Count("s"), 2);
    Mgr().UnloadAssetBundle("p");
    // Waits until the released records are really unloaded; checking s earlier would prove nothing
    // about the unloader.
    FramesUntil([&] { return Mgr().DelGameAssets().empty(); });
    ASSERT_EQ(Count("s"), 1);
    EXPECT_TRUE(Mgr().GetAssetBundleDontAddRef("s")->assetBundle->IsLoaded()) << "q still relies on it";
}

TEST_F(ResourceFixture, FailedAsyncLoadGivesBackItsDependenciesAndRetriesLater) {
    AddMissing("a", {"b"});
    AddBundle("b");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    Mgr().LoadResObject(Request("a", &calls), true);  // waits with the first
    // Waits for the queue to drain instead of for callbacks, since a failed async load makes none.
    ASSERT_TRUE(FramesUntil([&] { return !Mgr().IsAsyncLoading() && Mgr().AsyncQueueLength() == 0; }));
    EXPECT_TRUE(calls.empty());
    // Two requests waited, but the file was tried once, so there is one message.
    EXPECT_EQ(log.Count(LogLevel::Error, "CResourceMgr Error : a non-existent"), 1u);
    EXPECT_FALSE(Known("a"));
    EXPECT_TRUE(Pending("b")) << "both requests gave their reference to b back";
    // With no references left, b must be unloaded as well and not stay pending.
    ASSERT_TRUE(FramesUntil([&] { return !Known("b"); }));

    // The file appears: the next request loads it.
    AddBundle("a", {"b"});
    // The manifest read by InitMgr already lists a with its dependency b, so the new file is
    // enough and no second Init is needed.
    Mgr().LoadResObject(Request("a", &calls), true);
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(Count("a"), 1);
    EXPECT_EQ(Count("b"), 1);
}

TEST_F(ResourceFixture, SyncRequestDuringABackgroundReadAdoptsItAndTheQueueGoesOn) {
    AddBundle("a");
    AddBundle("b");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    Mgr().LoadResObject(Request("b", &calls), true);
    // Hold the worker so the read of a is still in flight when the synchronous request comes.
    Platform::BundleSystem::Current().SetWorkerPaused(true);
    // One step takes a from the queue and starts its read, which the paused worker can't finish.
    Frame();
    ASSERT_TRUE(Mgr().IsAsyncLoading());
    // Must return a usable bundle although the worker is still paused, and must complete the
    // waiting request on the way.
    auto bundle = Mgr().LoadAssetBundle("a");
    Platform::BundleSystem::Current().SetWorkerPaused(false);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"})) << "the background request completes first";
    // One reference for the background request and one for the synchronous load.
    EXPECT_EQ(Count("a"), 2);
    EXPECT_FALSE(Mgr().IsAsyncLoading());
    // b was still queued behind a; it loads only if the adopted read left the queue able to
    // continue.
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(Count("b"), 1);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}

TEST_F(ResourceFixture, QueuedBundleTakenSynchronouslyIsCompletedFromItsRecord) {
    AddBundle("a");
    AddBundle("b");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    Mgr().LoadResObject(Request("b", &calls), true);
    Mgr().LoadAssetBundle("b");  // queued, not yet read
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    // The queued request finds b already in use and adds its reference to the synchronous one.
    EXPECT_EQ(Count("b"), 2);
}

TEST_F(ResourceFixture, QueuedBundleLoadedAndReleasedMeanwhileIsRevivedNotOpenedAgain) {
    AddBundle("b");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("b", &calls), true);
    auto bundle = Mgr().LoadAssetBundle("b");
    // Drops the only reference, so b is pending when its queued request comes up in the next
    // frame.
    Mgr().UnloadAssetBundle("b");
    ASSERT_TRUE(Pending("b"));
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
    EXPECT_EQ(Count("b"), 1);
    EXPECT_FALSE(Mgr().IsAsyncLoading());
    // The same bundle object as before: the record was moved back into use and the file not read
    // again.
    EXPECT_EQ(Mgr().GetAssetBundleDontAddRef("b")->assetBundle, bundle);
    // Extra frames give the unloader, started by the release, the chance to wrongly unload the
    // revived bundle.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(bundle->IsLoaded());
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}

TEST_F(ResourceFixture, ReleasedThenRequestedAsyncIsRevivedAndTheUnloaderSkipsIt) {
    AddBundle("a");
    AddBundle("b");
    InitMgr();
    auto a = Mgr().LoadAssetBundle("a");
    auto b = Mgr().LoadAssetBundle("b");
    Mgr().UnloadAssetBundle("a");
    Mgr().UnloadAssetBundle("b");
    Frame();  // the unloader starts
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Count("a"), 1);
    // This is the step in which a would have been unloaded. Skipping it must not cost a frame, so
    // b goes now.
    Frame();
    EXPECT_FALSE(b->IsLoaded()) << "the unloader went straight to b";
    EXPECT_TRUE(a->IsLoaded());
}
