// QUON_ASSERT's report, the main thread it checks against, and the trace name that only a literal
// makes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>

#include "platform/loop/Assert.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Trace.h"

using namespace Platform;

namespace {

static_assert(std::is_constructible_v<Trace::Name, const char (&)[6]>, "a literal names a slice");
static_assert(!std::is_constructible_v<Trace::Name, const char*>, "a pointer does not");
static_assert(!std::is_constructible_v<Trace::Name, std::string>, "nor does a string");

TEST(AssertTest, AFailurePrintsWhereAndWhatAndAborts) {
#if QUON_ASSERTS
    GTEST_FLAG_SET(death_test_style, "fast");  // fork only: no re-exec, which the emulator cannot do
    const int two = 2;
    EXPECT_DEATH(QUON_ASSERT(two + 1 == 4, "sums hold"), "assert_test.cpp:[0-9]+: assertion failed: two \\+ 1 == 4 \\(sums hold\\)");
    QUON_ASSERT(two + 2 == 4, "sums hold");  // a kept invariant does nothing
#else
    int evaluated = 0;
    QUON_ASSERT(++evaluated == 5, "not evaluated where assertions are off");
    EXPECT_EQ(evaluated, 0);
#endif
}

TEST(AssertTest, TheEngineAdoptsTheThreadThatMakesIt) {
    Engine::Reset();
    bool onOther = true;
    std::thread([&] {
        Engine::Current();
        onOther = MainThread::IsCurrent();
        Engine::Reset();
    }).join();
    EXPECT_TRUE(onOther);
    EXPECT_FALSE(MainThread::IsCurrent());
    Engine::Current();
    EXPECT_TRUE(MainThread::IsCurrent());
    Engine::Reset();
}

}  // namespace
