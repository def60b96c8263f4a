// The script host's hot paths against the raw C API in the same run:
// - the per-frame onUpdate + onCoUpdate through CLuaMgr, against a registry reference to the
//   table, lua_getfield of each function on every call, the table pushed, lua_pcall with a
//   traceback handler;
// - a script loop calling an exposed static function (CUtility.GetPlatform), against the same
//   loop calling a raw lua_CFunction stored in a table field.
// Goals: the per-frame calls at most 1.15x their floor, the static call at most 2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>

#include "core/CUtility.h"
#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/lua/ScriptRef.h"
#include "script/CLuaMgr.h"

#include "../common/TempFolder.h"

namespace {

// The two functions measured do one addition each, so the time is mostly the cost of getting into
// Lua and back. Calling both raises n by 2.
constexpr const char* kMain = R"(
luaMain = { n = 0 }
function luaMain:init() end
function luaMain:onUpdate() self.n = self.n + 1 end
function luaMain:onCoUpdate() self.n = self.n + 1 end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
)";

// Must equal the 1000 written into both loop strings, as it turns iterations into calls for the
// item count.
constexpr int kLoop = 1000;

struct Storage {
    Storage() {
        namespace fs = std::filesystem;
        root = folder.Path();
        fs::create_directories(root / "quon" / "lua");
        std::ofstream(root / "quon" / "lua" / "luaMain.lua") << kMain;
    }
    QuonBench::TempFolder folder{"quon_bench_lua"};
    std::filesystem::path root;
};

// The storage path has to be set after the reset and before Init, so that the host starts with the
// folder where Storage wrote luaMain.lua.
Framework::CLuaMgr& StartHost(const Storage& storage) {
    Platform::Engine::Reset();
    Platform::Application::Current().SetPersistentDataPath(storage.root.string());
    Framework::CLuaMgr& mgr = Framework::CLuaMgr::Instance();
    mgr.Init();
    return mgr;
}

void BM_FrameCallsFloor(benchmark::State& state) {
    Storage storage;
    Framework::CLuaMgr& mgr = StartHost(storage);
    lua_State* L = mgr.GetLuaEnv()->State();
    lua_getglobal(L, "luaMain");
    // Takes the table off the stack and keeps it under an integer key, so the calls below need no
    // lookup of the global name.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The stack grows to handler, table, function; the insert swaps the last two, so the table
    // becomes the self argument and the handler sits at -3. The call removes function and
    // argument, a failure leaves one message to pop, and the last pop takes the handler, leaving
    // the stack as it was.
    auto call = [L, ref](const char* name) {
        lua_pushcfunction(L, Platform::LuaTracebackHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getfield(L, -1, name);
        lua_insert(L, -2);
        if (lua_pcall(L, 1, 0, -3) != LUA_OK) lua_pop(L, 1);
        lua_pop(L, 1);
    };
    for (auto _ : state) {
        call("onUpdate");
        call("onCoUpdate");
    }
    // Released before the reset, while the Lua state is still in use.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    Platform::Engine::Reset();
}

void BM_FrameCallsThroughHost(benchmark::State& state) {
    Storage storage;
    Framework::CLuaMgr& mgr = StartHost(storage);
    for (auto _ : state) mgr.CallFrame();
    Platform::Engine::Reset();
}

// Calls the same C++ function that the exposed loop reaches, so the two loops differ in the
// binding and not in the work. The returned 1 tells Lua how many results are on the stack.
int RawGetPlatform(lua_State* L) {
    lua_pushinteger(L, Framework::CUtility::GetPlatform());
    return 1;
}

constexpr const char* kRawLoop = "local n = 0 for i = 1, 1000 do n = n + raw.GetPlatform() end return n";
constexpr const char* kExposedLoop = "local n = 0 for i = 1, 1000 do n = n + CUtility.GetPlatform() end return n";

void RunLoop(benchmark::State& state, const char* code) {
    Platform::Engine::Reset();
    Platform::LuaEnvironmentPtr env = Platform::LuaEnvironment::Create();
    lua_State* L = env->State();
    lua_newtable(L);
    lua_pushcfunction(L, RawGetPlatform);
    lua_setfield(L, -2, "GetPlatform");
    lua_setglobal(L, "raw");
    // Compiled once and kept by reference, so the iterations time running the loop and not parsing
    // it.
    luaL_loadstring(L, code);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
        // One pop fits both outcomes: the call leaves either its single result or the error
        // message.
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
    env->Dispose();
    Platform::Engine::Reset();
}

void BM_StaticCallFloor(benchmark::State& state) { RunLoop(state, kRawLoop); }
void BM_StaticCallExposed(benchmark::State& state) { RunLoop(state, kExposedLoop); }

BENCHMARK(BM_FrameCallsFloor);
BENCHMARK(BM_FrameCallsThroughHost);
BENCHMARK(BM_StaticCallFloor);
BENCHMARK(BM_StaticCallExposed);

// Prints each measured path's ratio to its floor, after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("per-frame onUpdate+onCoUpdate via CLuaMgr", "BM_FrameCallsThroughHost", "BM_FrameCallsFloor", 1.15);
        Ratio("exposed static call CUtility.GetPlatform", "BM_StaticCallExposed", "BM_StaticCallFloor", 2.0);
    }

private:
    // With --benchmark_repetitions the medians are compared.
    double Time(const std::string& name) {
        if (times.count(name + "_median")) return times[name + "_median"];
        return times.count(name) ? times[name] : 0.0;
    }
    void Ratio(const char* what, const char* path, const char* floor, double goal) {
        if (Time(path) <= 0 || Time(floor) <= 0) return;
        double r = Time(path) / Time(floor);
        std::printf("%s: %.2fx the floor (goal <= %.2fx) %s\n", what, r, goal, r <= goal ? "ok" : "OVER");
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
