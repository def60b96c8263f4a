// Stopping scripts that do not return: a call time-out and an interrupt from a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/loop/Engine.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptWatch.h"

using namespace Platform;

namespace {

// The time-out and the interrupt are static state shared by all environments, so both are cleared
// after each test; a leftover interrupt would make later calls fail.
class ScriptWatchTest : public ::testing::Test {
protected:
    void TearDown() override {
        ScriptWatch::SetCallTimeout(0);
        ScriptWatch::Reset();
    }
    LuaEnvironmentPtr env = LuaEnvironment::Create();
};

TEST_F(ScriptWatchTest, ACallLongerThanTheTimeOutFailsWhereItIsAndTheNextCallRuns) {
    ScriptWatch::SetCallTimeout(0.2);
    // The second script would swallow an ordinary error: pcall catches it and the outer loop goes
    // on. The stop must therefore end the chunk even when it first strikes inside pcall.
    struct Case {
        const char* what;
        const char* script;
        const char* line;
    } cases[] = {
        // (Each loop ends by itself after 30 s of CPU, so a stop that fails fails the test.)
        {"a plain loop", "local n, t = 0, os.clock()\nwhile os.clock() - t < 30 do\n  n = n + 1\nend\n", "2"},
        {"a loop around pcall",
         "local t = os.clock()\nwhile os.clock() - t < 30 do\n  pcall(function() while os.clock() - t < 30 do end end)\nend\n",
         "2"},
    };
    for (const Case& c : cases) {
        // The leading @ makes Lua show the name as a plain path in messages.
        LuaResult r = env->RunChunk(c.script, "@lua/spin.lua");
        ASSERT_FALSE(r) << c.what;
        EXPECT_TRUE(r.message.starts_with(std::string("lua/spin.lua:") + c.line) ||
                    r.message.starts_with("lua/spin.lua:3"))
            << c.what << ": " << r.message;
        EXPECT_TRUE(r.message.ends_with(": the call into Lua ran longer than its time-out of 0.2 s")) << r.message;
        EXPECT_FALSE(ScriptWatch::StoppedAt().empty());
        EXPECT_TRUE(env->RunChunk("x = 1", "=after")) << "the next call starts afresh";
    }
    // Zero switches the limit off. The script then runs for 0.3 s, longer than the 0.2 s that
    // stopped the others.
    ScriptWatch::SetCallTimeout(0);
    EXPECT_TRUE(env->RunChunk("local t = os.clock() while os.clock() - t < 0.3 do end", "=slow")) << "off: no limit";
}

void OnSignal(int signal) { ScriptWatch::Interrupt(signal); }

TEST_F(ScriptWatchTest, AnInterruptFromAnotherThreadStopsTheScriptAndEveryLaterCall) {
    // The old action is kept so that it can be put back at the end. A handler has to be in place
    // before the signal is used, since SIGTERM would by default end the test process.
    struct sigaction action {}, previous{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &action, &previous), 0);
    ASSERT_TRUE(env->RunChunk("x = 1", "=first"));  // this thread is the one that runs Lua
    // Sent to the process from elsewhere: the handler may run on the other thread, which passes it on.
    std::thread sender([] {
        // The delay gives the script time to be inside its loop when the interrupt comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ScriptWatch::Interrupt(SIGTERM);
    });
    LuaResult r = env->RunChunk("local t = os.clock()\nwhile os.clock() - t < 30 do\nend\n", "@lua/hang.lua");
    sender.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.message == "lua/hang.lua:2: interrupted by SIGTERM" || r.message == "lua/hang.lua:3: interrupted by SIGTERM")
        << r.message;
    EXPECT_EQ(ScriptWatch::InterruptSignal(), SIGTERM);
    EXPECT_TRUE(ScriptWatch::StoppedAt().starts_with("lua/hang.lua:")) << ScriptWatch::StoppedAt();
    // The interrupt is not used up by the call it stopped: even this trivial chunk fails.
    EXPECT_FALSE(env->RunChunk("y = 2", "@lua/later.lua")) << "an interrupt holds until reset";
    // A loop inside a coroutine stops too, whether resumed or wrapped.
    for (const char* script :
         {"local t = os.clock()\nlocal co = coroutine.create(function()\n  while os.clock() - t < 30 do end\nend)\n"
          "coroutine.resume(co)\n",
          "local t = os.clock()\ncoroutine.wrap(function()\n  while os.clock() - t < 30 do end\nend)()\n"}) {
        // Clears the previous interrupt; without this the chunk would fail before its coroutine
        // had run.
        ScriptWatch::Reset();
        std::thread again([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ScriptWatch::Interrupt(SIGTERM);
        });
        // coroutine.resume returns an error to its caller instead of raising it, so for the first
        // script the stop must also reach the code outside the coroutine.
        LuaResult inside = env->RunChunk(script, "@lua/co.lua");
        again.join();
        ASSERT_FALSE(inside) << script;
        EXPECT_NE(inside.message.find("interrupted by SIGTERM"), std::string::npos) << inside.message;
    }
    LuaResult later = env->RunChunk("y = 2", "@lua/later.lua");
    EXPECT_FALSE(later) << "an interrupt holds until reset";
    ScriptWatch::Reset();
    EXPECT_TRUE(env->RunChunk("y = 2", "@lua/later.lua"));
    // Puts the earlier SIGTERM action back for whatever runs next in this process.
    sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace
