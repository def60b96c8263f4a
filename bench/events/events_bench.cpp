// A broadcast to 100 Lua handlers, with and without a parameter array of three values, against a
// floor in the same run: the same 100 functions called from registry references, each through
// lua_pcall with a traceback handler and (for the parameter case) a new table of the same three
// values, as a handler receives. Goal: at most 2x the floor per handler with parameters, and no
// C++ heap allocation per broadcast in steady state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "events/CEventMgr.h"
#include "platform/loop/Engine.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"

#include "../common/AllocationCounter.h"
#include "../common/SummaryReporter.h"

namespace {

// Times the same hundred trivial Lua functions called in two ways, once by hand through the Lua C
// API and once through the event manager, each with and without an argument. Both sides start from
// a reset engine and a new Lua environment and run the same chunk, so the difference between them
// is the cost of dispatch. The reporter keeps each benchmark's time and counters under its name,
// and main reads them back by those names to print the ratios. This count must match the literal
// 100 in both Lua chunks.
constexpr int kHandlers = 100;
constexpr const char* kHandlersChunk = R"(
calls = 0
handlers = {}
for i = 1, 100 do handlers[i] = function(p) calls = calls + 1 end end
)";

Platform::ScriptParams ThreeValues() { return Platform::ScriptArray{Platform::ScriptValue(7), Platform::ScriptValue(2.5), Platform::ScriptValue("coin")}; }

// Moves the handlers from the Lua table into registry references before timing starts, so the loop
// pays only for an indexed registry fetch, the argument and the protected call.
void Floor(benchmark::State& state, bool withParams) {
    Platform::Engine::Reset();
    Platform::LuaEnvironmentPtr env = Platform::LuaEnvironment::Create();
    lua_State* L = env->State();
    if (!env->RunChunk(kHandlersChunk, "handlers")) state.SkipWithError("handlers chunk");
    std::vector<int> refs;
    lua_getglobal(L, "handlers");
    for (int i = 1; i <= kHandlers; ++i) {
        lua_rawgeti(L, -1, i);
        // luaL_ref pops the function it stores, which leaves the table at -1 for the next rawgeti.
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_pop(L, 1);
    for (auto _ : state) {
        for (int ref : refs) {
            // The stack grows to traceback handler, function, argument, so the handler sits at -3
            // when lua_pcall runs.
            lua_pushcfunction(L, Platform::LuaTracebackHandler);
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            if (withParams) {
                lua_createtable(L, 3, 0);
                lua_pushinteger(L, 7);
                lua_rawseti(L, -2, 1);
                lua_pushnumber(L, 2.5);
                lua_rawseti(L, -2, 2);
                lua_pushliteral(L, "coin");
                lua_rawseti(L, -2, 3);
            } else {
                lua_pushnil(L);
            }
            // A failed call leaves its error message above the traceback handler, and a successful
            // one leaves nothing. Popping the message here lets the next line remove the handler
            // in both cases, so the stack stays level across iterations.
            if (lua_pcall(L, 1, 0, -3) != LUA_OK) lua_pop(L, 1);
            lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHandlers);
    for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    env.reset();
    Platform::Engine::Reset();
}

void Broadcast(benchmark::State& state, bool withParams) {
    Platform::Engine::Reset();
    Platform::LuaEnvironmentPtr env = Platform::LuaEnvironment::Create();
    Framework::CEventMgr& mgr = Framework::CEventMgr::Instance();
    mgr.Init();
    if (!env->RunChunk(kHandlersChunk, "handlers") ||
        !env->RunChunk("for i = 1, 100 do CEventMgr.Instance:RegisterEvent(5, handlers[i]) end", "register"))
        state.SkipWithError("handlers chunk");
    // Built once outside the loop, so constructing the values counts neither as time nor as
    // allocations per broadcast.
    const Platform::ScriptParams params = withParams ? ThreeValues() : std::nullopt;
    mgr.BroadcastEvent(5, false, params);  // warm
    // Takes its starting count on construction, so it has to come after the warm broadcast, whose
    // first-time allocations would otherwise be included.
    const QuonBench::AllocationsPerIteration allocations;
    for (auto _ : state) mgr.BroadcastEvent(5, false, params);
    allocations.Report(state, "allocs_per_broadcast");
    state.SetItemsProcessed(state.iterations() * kHandlers);
    env.reset();
    Platform::Engine::Reset();
}

void BM_FloorNoParams(benchmark::State& s) { Floor(s, false); }
void BM_FloorParams(benchmark::State& s) { Floor(s, true); }
void BM_BroadcastNoParams(benchmark::State& s) { Broadcast(s, false); }
void BM_BroadcastParams(benchmark::State& s) { Broadcast(s, true); }
BENCHMARK(BM_FloorNoParams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorParams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadcastNoParams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadcastParams)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    // Times are in microseconds because of the unit set at registration: 20 us per broadcast gives
    // 20 * 1000 / 100 = 200 ns per handler.
    auto perHandler = [&](const char* name) { return reporter.m_Time[name] * 1000.0 / kHandlers; };
    const double floorNo = perHandler("BM_FloorNoParams"), floorParams = perHandler("BM_FloorParams");
    const double no = perHandler("BM_BroadcastNoParams"), params = perHandler("BM_BroadcastParams");
    // Looking up a benchmark that the command line filtered out yields 0, so the summary prints
    // only when all four have run and no ratio divides by zero.
    if (floorNo > 0 && floorParams > 0 && no > 0 && params > 0) {
        std::printf("\nper Lua handler, no parameters: %.1f ns, floor %.1f ns, ratio %.2fx\n", no, floorNo, no / floorNo);
        std::printf("per Lua handler, three parameters: %.1f ns, floor %.1f ns, ratio %.2fx (goal <= 2x)\n", params,
                    floorParams, params / floorParams);
        std::printf("C++ heap allocations per broadcast in steady state: %.2f and %.2f (goal 0)\n",
                    reporter.m_Counters["BM_BroadcastNoParams/allocs_per_broadcast"],
                    reporter.m_Counters["BM_BroadcastParams/allocs_per_broadcast"]);
    }
    return 0;
}
