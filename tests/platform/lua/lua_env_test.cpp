// The environment: protected chunks, the loader, handles and deferred disposal.
#include <gtest/gtest.h>

#include <map>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

// Gives each test an environment of its own; files stands in for a folder of modules once UseFiles
// has been called.
class LuaEnvironmentTest : public ::testing::Test {
protected:
    LuaEnvironmentPtr env = LuaEnvironment::Create();
    // modules by name; the loader names the chunk "lua/<name>.lua"
    std::map<std::string, std::string> files;
    void UseFiles() {
        // name is both input and output: it arrives as the module name and leaves as the chunk
        // name. The module name is copied first because it is the key into files. The new name is
        // set even when nothing is found, so the error for a missing module can quote the path
        // tried.
        env->SetLoader([this](std::string& name) -> std::optional<std::string> {
            std::string module = name;
            name = "lua/" + module + ".lua";
            auto it = files.find(module);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
    }
};

TEST_F(LuaEnvironmentTest, ErrorsComeBackAsResultsWithTracebacksNamingTheChunk) {
    LuaResult ok = env->RunChunk("x = 1 + 1", "chunk");
    EXPECT_TRUE(ok);
    LuaResult bad = env->RunChunk("local function f() error('boom') end\nf()", "mychunk");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message, "[string \"mychunk\"]:1: boom");
    EXPECT_NE(bad.traceback.find("stack traceback:"), std::string::npos);
    EXPECT_NE(bad.traceback.find("mychunk"), std::string::npos);
    LuaResult syntax = env->RunChunk("this is not lua", "chunk");
    EXPECT_FALSE(syntax);
    EXPECT_NE(syntax.message.find("syntax error"), std::string::npos);
}

TEST_F(LuaEnvironmentTest, BinaryChunksAreRefusedEverywhere) {
    // Escape followed by Lua is the signature that opens a precompiled chunk. The zeros only give
    // it some length; the refusal has to come from the signature.
    std::string binary = "\x1bLua";
    binary += std::string(40, '\0');
    EXPECT_FALSE(env->RunChunk(binary, "bin"));
    // load reports a refusal by returning nil, not by raising an error, so the chunk itself
    // succeeds when the binary is turned away.
    LuaResult viaLoad = env->RunChunk("local f = load(string.dump(function() return 1 end))\n"
                                      "assert(f == nil, 'binary accepted')", "chunk");
    EXPECT_TRUE(viaLoad) << viaLoad.Describe();
    // The same bytes again, this time through the module loader, so that require is no way round
    // the rule.
    files["bin"] = binary;
    UseFiles();
    LuaResult viaRequire = env->RunChunk("require 'bin'", "chunk");
    ASSERT_FALSE(viaRequire);
    EXPECT_NE(viaRequire.message.find("binary"), std::string::npos) << viaRequire.message;
}

TEST_F(LuaEnvironmentTest, ScriptsCannotStartProcessesOrEndTheApp) {
    // Hides the fixture's environment with a fresh one. The script checks both sides: the process
    // functions are gone, while harmless ones from the same libraries remain.
    auto env = LuaEnvironment::Create();
    auto r = env->RunChunk(R"(
        assert(os.execute == nil and os.exit == nil and io.popen == nil)
        assert(type(os.time()) == 'number' and type(io.write) == 'function' and type(string.format) == 'function')
    )", "sandbox");
    EXPECT_TRUE(r) << r.Describe();
}

TEST_F(LuaEnvironmentTest, RequireUsesOnlyTheLoaderAndNamesThePathTried) {
    files["ui/page"] = "return 'page'";
    UseFiles();
    EXPECT_TRUE(env->RunChunk("assert(require('ui/page') == 'page')", "chunk"));
    // The dot is kept as written: ui.page is looked up as it stands and does not find the module
    // ui/page.
    LuaResult missing = env->RunChunk("require 'ui.page'", "chunk");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.message.find("no file 'lua/ui.page.lua'"), std::string::npos) << missing.message;
    // nothing else can find modules: no path searchers, no native modules
    EXPECT_TRUE(env->RunChunk("assert(#package.searchers == 2 and package.loadlib == nil)", "chunk"));
}

TEST_F(LuaEnvironmentTest, ChunkNamesFromTheLoaderAppearInErrors) {
    files["broken"] = "local x = nil\nreturn x.field";
    UseFiles();
    LuaResult r = env->RunChunk("require 'broken'", "chunk");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message.rfind("lua/broken.lua:2:", 0), 0u) << r.message;
}

TEST_F(LuaEnvironmentTest, PrintWritesAnInfoLine) {
    LogCapture log;
    EXPECT_TRUE(env->RunChunk("print('a', 1, nil, true)", "chunk"));
    // Values are joined by tabs as in Lua's own print, and nil in the middle does not cut the line
    // short.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "a\t1\tnil\ttrue"));
}

TEST_F(LuaEnvironmentTest, HandlesCallAndReadTypedFields) {
    ASSERT_TRUE(env->RunChunk("t = {n = 3, s = 'x', f = function(self, a, b) return self.n + a + b end}", "chunk"));
    ScriptTable t = ScriptTable::Global(*env, "t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t.Get<int>("n"), 3);
    EXPECT_EQ(t.Get<std::string>("s"), "x");
    // A value of the wrong type reads as empty, just like an absent field; neither is an error.
    EXPECT_EQ(t.Get<int>("s"), std::nullopt);
    EXPECT_EQ(t.Get<int>("absent"), std::nullopt);
    // CallMethodFor passes the table itself as self, which gives 3 + 1 + 2 = 6.
    auto r = t.CallMethodFor<int>("f", 1, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value, 6);
    // Calling a method that does not exist gives a failed result, so the caller needs no check
    // beforehand.
    EXPECT_FALSE(t.CallMethod("nothing"));
    ScriptFunction f = t.Function("f");
    // A plain function handle adds no self, so t is passed by hand: 3 + 10 + 20 = 33.
    auto direct = f.CallFor<int>(t, 10, 20);
    EXPECT_EQ(direct.value, 33);
}

TEST_F(LuaEnvironmentTest, MethodsInheritedThroughMetatablesAreFound) {
    ASSERT_TRUE(env->RunChunk("Base = {get = function(self) return 7 end}\n"
                              "obj = setmetatable({}, {__index = Base})\n"
                              "bad = setmetatable({}, {__index = function() error('index boom') end})", "chunk"));
    // get lives in Base, not in obj, so a raw lookup that skips metatables would miss it.
    EXPECT_EQ(ScriptTable::Global(*env, "obj").CallMethodFor<int>("get").value, 7);
    LuaResult r = ScriptTable::Global(*env, "bad").CallMethod("get");
    ASSERT_FALSE(r);  // the __index error stays inside the protected call
    EXPECT_NE(r.message.find("index boom"), std::string::npos);
}

// Covers both ways an environment can go: first its state is closed while handles exist, then the
// fixture's pointer is dropped. Afterwards env is null.
TEST_F(LuaEnvironmentTest, HandlesOutlivingTheirEnvironmentAreEmptyAndSafe) {
    ASSERT_TRUE(env->RunChunk("function cb() end\nt = {}", "chunk"));
    ScriptFunction cb = ScriptTable::Globals(*env).Function("cb");
    ScriptTable t = ScriptTable::Global(*env, "t");
    // A copied handle has to notice the disposal too, and must release its reference without
    // touching the closed state.
    ScriptFunction copy = cb;
    EXPECT_TRUE(cb && copy && t);
    env->Dispose();
    EXPECT_FALSE(cb);
    EXPECT_FALSE(t);
    LogCapture log;
    // Calling an empty handle fails and logs an error instead of reaching into the closed state.
    EXPECT_FALSE(cb.Call());
    EXPECT_FALSE(log.Messages(LogLevel::Error).empty());
    env.reset();  // the handles still hold the environment object, never its closed state
    cb.Reset();
}

TEST_F(LuaEnvironmentTest, DisposeInsideACallClosesWhenTheOutermostCallReturns) {
    ASSERT_TRUE(env->RunChunk("function outer() inner() return 5 end", "chunk"));
    bool openDuring = false;
    // a C function standing in for a binding that disposes the environment
    lua_State* L = env->State();
    // A lambda can become a C function for Lua only if it captures nothing, so it reaches the
    // environment and the flag through statics. seen points at a local and is valid only during
    // this test.
    static LuaEnvironment* target;
    static bool* seen;
    target = env.get();
    seen = &openDuring;
    lua_pushcfunction(L, [](lua_State* S) {
        target->Dispose();
        *seen = lua_gettop(S) >= 0 && target->RawState() != nullptr;  // state still usable
        return 0;
    });
    lua_setglobal(L, "inner");
    ScriptFunction outer = ScriptTable::Globals(*env).Function("outer");
    // outer calls inner, which disposes the environment in the middle of the call. The state has
    // to stay open until outer has returned 5 and the result has been read, and closes after that.
    auto r = outer.CallFor<int>();
    EXPECT_TRUE(r) << r.Describe();
    EXPECT_EQ(r.value, 5);
    EXPECT_TRUE(openDuring);
    EXPECT_FALSE(env->IsOpen());
    EXPECT_EQ(env->RawState(), nullptr);
}

TEST_F(LuaEnvironmentTest, HandlesKeepAReplacedEnvironmentAlive) {
    ASSERT_TRUE(env->RunChunk("function cb() return 1 end", "chunk"));
    ScriptFunction cb = ScriptTable::Globals(*env).Function("cb");
    // Assigning drops the fixture's pointer to the first environment; cb is then what keeps it
    // open, and the call below still runs there.
    env = LuaEnvironment::Create();  // a second environment replaces the first
    EXPECT_TRUE(cb);
    EXPECT_EQ(cb.CallFor<int>().value, 1);
}

}  // namespace

namespace {

TEST_F(LuaEnvironmentTest, ScriptValueArraysComeBackUnchanged) {
    // One value of each kind. check uses math.type because 1 == 1.0 holds in Lua, so plain
    // equality would not notice an integer that came back as a float.
    ASSERT_TRUE(env->RunChunk("t = {} f = function() end\n"
                              "params = {1, 2.5, 'x', true, t, f}\n"
                              "function echo(a) return a end\n"
                              "function check(a) return a[1] == 1 and math.type(a[1]) == 'integer' and a[2] == 2.5\n"
                              "  and a[3] == 'x' and a[4] == true and a[5] == t and a[6] == f and #a == 6 end", "chunk"));
    ScriptTable globals = ScriptTable::Globals(*env);
    auto params = globals.Get<ScriptArray>("params");
    ASSERT_TRUE(params);
    ASSERT_EQ(params->size(), 6u);
    // The C++ array counts from 0, so index 4 is Lua's a[5], the table t.
    EXPECT_TRUE((*params)[4].IsTable());
    EXPECT_EQ((*params)[4], ScriptValue(static_cast<ScriptTableRef>(globals.Table("t"))));
    // Tables and functions compare by identity in Lua, so check passes only if the same t and f
    // come back, not copies.
    auto back = globals.Function("check").CallFor<bool>(*params);
    ASSERT_TRUE(back) << back.Describe();
    EXPECT_EQ(back.value, true);
}

}  // namespace
