// Class exposure: statics, properties, methods, overloads, constructors, enums, handles and the
// C++-error-to-Lua-error rule.
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

// The static fields outlive a single test, so a test that reads one sets it first.
struct Counter {
    static inline int s_Value = 0;
    static inline bool s_Flag = false;
    static int Add(int a, int b) { return a + b; }
    // The optional parameter lets a script leave the argument out or pass nil; both arrive here as
    // an empty optional.
    static std::string Name(std::optional<std::string> s) { return s ? "got " + *s : "absent"; }
    static int Fail() { throw std::runtime_error("native failure"); }
};

// Scripts hold this through a shared_ptr, so C++ can fetch the same instance back and see what the
// script changed.
struct Record {
    std::string name = "r";
    int hits = 0;
    ScriptFunction callback;
    // Returns the running total, not n: Hit(2) then Hit(3) give 2 and 5.
    int Hit(int n) { return hits += n; }
    std::string Kind(int) const { return "int"; }
};

class Probe : public Component {
public:
    int value = 4;
};

// Describes the C++ types above to Lua. The strings are the names scripts use, and they also
// appear in the error messages the tests compare. A property given a getter but no setter, such as
// Value, refuses assignment.
QUON_LUA_EXPOSURE(BindTest) {
    b.Class<Counter>("Counter")
        .Static("Add", &Counter::Add)
        .Static("Name", &Counter::Name)
        .Static("Fail", &Counter::Fail)
        .StaticProperty("Value", [] { return Counter::s_Value; })
        .StaticProperty("Flag", [] { return Counter::s_Flag; }, [](bool v) { Counter::s_Flag = v; })
        .Constant("LIMIT", 10)
        .StaticOverloads("Pick", [](int) { return std::string("int"); },
                         [](const std::string&) { return std::string("string"); },
                         [](int, int) { return std::string("two"); });
    // The constructor is what makes Record() callable in a script. Kind is bound with one int
    // argument that the method ignores.
    b.Class<Record>("Record")
        .Constructor([] { return std::make_shared<Record>(); })
        .Property("name", &Record::name)
        .Property("callback", &Record::callback)
        .ReadOnly("hits", &Record::hits)
        .Method("Hit", &Record::Hit)
        .Method("Kind", &Record::Kind);
    // Naming the base lets a Probe handed over as a Component still offer its own value property.
    b.Class<Probe>("Probe").Base<Component>().Property("value", &Probe::value);
    b.Enum("EKind", {{"A", 0}, {"B", 2}});
}

class LuaBindTest : public ::testing::Test {
protected:
    void TearDown() override { env->Dispose(); }
    // Runs code as one protected chunk; a Lua error comes back in the result instead of leaving
    // the call.
    LuaResult Run(const std::string& code) { return env->RunChunk(code, "chunk"); }
    LuaEnvironmentPtr env = LuaEnvironment::Create();
};

TEST_F(LuaBindTest, StaticsPropertiesConstantsAndEnums) {
    Counter::s_Value = 41;
    LuaResult r = Run(R"(
        assert(Counter.Add(2, 3) == 5)
        assert(Counter.Value == 41)
        assert(Counter.LIMIT == 10)
        assert(EKind.B == 2)
        Counter.Flag = true
        assert(Counter.Flag == true)
        assert(Counter.Name() == 'absent' and Counter.Name(nil) == 'absent')
        assert(Counter.Name('x') == 'got x')
    )");
    EXPECT_TRUE(r) << r.Describe();
    EXPECT_TRUE(Counter::s_Flag);
}

TEST_F(LuaBindTest, WrongArgumentsAndNativeErrorsAreCatchableLuaErrors) {
    // Each code line must raise an error that contains the message. Record().Hit(5) uses a dot
    // instead of a colon, so 5 takes the place of self and the complaint is about self, not about
    // argument 1.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"Counter.Add('a', 1)", "bad argument #1 to 'Add' (number expected, got string)"},
        {"Counter.Add(1)", "bad argument #2 to 'Add' (number expected, got no value)"},
        {"Counter.Add(1.5, 1)", "bad argument #1 to 'Add' (number has no integer representation)"},
        {"Counter.Fail()", "Fail: native failure"},
        {"Counter.Value = 3", "Counter.Value is not a writable property"},
        {"Counter.Pick(true)", "no overload of 'Pick' takes these arguments"},
        {"Record():Hit('x')", "bad argument #1 to 'Hit' (number expected, got string)"},
        {"Record().Hit(5)", "calling 'Hit' on bad self (Record expected, got number)"},
        {"Record().hits = 2", "Record.hits is not a writable property"},
    };
    for (const Case& c : cases) {
        // The inner pcall proves that the script itself can catch the error. It is then raised
        // again with level 0, which adds no new position, so the result carries the original text.
        LuaResult r = Run(std::string("local ok, err = pcall(function() ") + c.code +
                          " end)\nassert(not ok)\nerror(err, 0)");
        ASSERT_FALSE(r);
        // A search rather than an exact match, since the message may begin with a chunk position.
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.code << " -> " << r.message;
    }
}

TEST_F(LuaBindTest, OverloadsChosenByCountAndType) {
    // One argument is told apart by its type, two arguments by their count alone.
    LuaResult r = Run("assert(Counter.Pick(1) == 'int') assert(Counter.Pick('s') == 'string')"
                      " assert(Counter.Pick(1, 2) == 'two')");
    EXPECT_TRUE(r) << r.Describe();
}

TEST_F(LuaBindTest, RecordsAreBuiltByCallingTheClassAndKeepScriptCallbacks) {
    // rec and result are globals on purpose: the C++ code below fetches the first and reads the
    // second. Reading an unknown field gives nil, whereas assigning to a read-only one is an
    // error.
    LuaResult r = Run(R"(
        rec = Record()
        rec.name = 'load'
        assert(rec:Hit(2) == 2 and rec:Hit(3) == 5 and rec.hits == 5)
        assert(rec:Kind(1) == 'int')
        rec.callback = function(x) result = x * 2 end
        assert(rec.unknown == nil)
    )");
    ASSERT_TRUE(r) << r.Describe();
    ScriptTable globals = ScriptTable::Globals(*env);
    auto rec = globals.Get<std::shared_ptr<Record>>("rec");
    // Two checks in one: the optional says the conversion worked, the pointer inside it says there
    // is an object.
    ASSERT_TRUE(rec && *rec);
    EXPECT_EQ((*rec)->name, "load");
    // Calls the Lua function stored in the C++ field; it sets the global result to 21 * 2 = 42.
    EXPECT_TRUE((*rec)->callback.Call(21));
    EXPECT_EQ(globals.Get<int>("result"), 42);
}

TEST_F(LuaBindTest, EngineObjectsAreHandlesThatReadAsMissingOnceDestroyed) {
    Handle<SceneObject> o = SceneObject::Create("hero");
    Probe* probe = o->AddComponent<Probe>();
    ScriptTable globals = ScriptTable::Globals(*env);
    globals.Set("obj", o);
    // The cast hides the real class from the compiler, so the script can reach value only if the
    // binding looks up the class at run time.
    globals.Set("probe", static_cast<Component*>(probe));
    LuaResult r = Run(R"(
        assert(obj.name == 'hero' and not IsDestroyed(obj))
        assert(probe.value == 4)  -- reaches the script as its own class
        probe.value = 9
        made = SceneObject.Create('made')
    )");
    ASSERT_TRUE(r) << r.Describe();
    EXPECT_EQ(probe->value, 9);
    auto made = globals.Get<Handle<SceneObject>>("made");
    ASSERT_TRUE(made && *made);
    EXPECT_EQ((*made)->Name(), "made");

    // No frame is stepped before the next chunk, so both script handles must read as destroyed at
    // once, the component together with its object. The raw probe pointer must not be used from
    // here on.
    SceneObject::Destroy(o);
    // Asking IsDestroyed is allowed on a dead handle and on nil, but reading a property of a dead
    // handle raises an error the script can catch.
    r = Run(R"(
        assert(IsDestroyed(obj) and IsDestroyed(probe) and IsDestroyed(nil))
        local ok, err = pcall(function() return obj.name end)
        assert(not ok and err:find('destroyed'), err)
    )");
    EXPECT_TRUE(r) << r.Describe();
}

}  // namespace
