// The engine types scripts use: scene objects and components, vectors and colours, time,
// input, screen, the seeded random source, the log and the persistent preferences. Vectors and colours are values: reading obj.localPosition gives a
// copy, so a change is written back with obj.localPosition = v.
#include "platform/app/Preferences.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/loop/Random.h"
#include "platform/lua/LuaBind.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

// An empty type that only gives the Screen table a C++ class of its own to register under; the
// values come from Input.
struct ScreenTag {};

// obj:FindComponent("CCombinationAnimation"): the first component of that exposed class.
Component* FindComponentByName(SceneObject& o, const std::string& className) {
    // The lookup is by exact exposed name, and an unknown name gives null.
    const Lua::ClassInfo* cls = Lua::FindClass(className);
    // A name can be found and still have no findOn: enumerations are registered in the same list
    // with nothing but constants. Both cases throw, and CallTrampoline turns the exception into a
    // Lua error for the script.
    if (!cls || !cls->findOn) throw LuaError("'" + className + "' is not an exposed component class");
    return cls->findOn(o);
}

// (1, 2.5, -3) gives "(1.00, 2.50, -3.00)". Two decimals are for reading only: vectors that differ
// by less can print alike and still compare unequal. Very large components are cut at 95
// characters instead of overrunning the buffer.
std::string VecText(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace
}  // namespace Platform

// The body runs once per process, when classes are first needed, and only records descriptions;
// the lambdas serve each Lua state installed later. That is why services are fetched with
// Current() inside a lambda at each call and not captured here.
QUON_LUA_EXPOSURE(Engine) {
    using namespace Platform;
    // Omitted coordinates become 0, so Vector3(1) is (1, 0, 0). The class's own __eq compares
    // components exactly and replaces the default box comparison, which would treat two equal
    // vectors as different objects. For __mul the number goes on the right: v * 2 fits (Vec3,
    // float), while 2 * v hands the number in first. Lerp does not clamp t: from x = 0 to x = 10
    // with t = 1.5 it gives 15. magnitude has no setter, so assigning to it raises an error.
    b.Class<Vec3>("Vector3")
        .Constructor([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
            return Vec3(x.value_or(0), y.value_or(0), z.value_or(0));
        })
        .Property("x", [](Vec3& v) { return v.x; }, [](Vec3& v, float f) { v.x = f; })
        .Property("y", [](Vec3& v) { return v.y; }, [](Vec3& v, float f) { v.y = f; })
        .Property("z", [](Vec3& v) { return v.z; }, [](Vec3& v, float f) { v.z = f; })
        .Property("magnitude", [](Vec3& v) { return glm::length(v); })
        .Meta("__add", [](Vec3 a, Vec3 b) { return a + b; })
        .Meta("__sub", [](Vec3 a, Vec3 b) { return a - b; })
        .Meta("__mul", [](Vec3 a, float k) { return a * k; })
        .Meta("__eq", [](Vec3 a, Vec3 b) { return a == b; })
        .Meta("__tostring", [](Vec3 v) { return VecText(v); })
        .Static("Distance", [](Vec3 a, Vec3 b) { return glm::distance(a, b); })
        .Static("Lerp", [](Vec3 a, Vec3 b, float t) { return a + (b - a) * t; });
    // Has no __tostring of its own, so printing one shows the default class name and address and
    // not the coordinates.
    b.Class<Vec2>("Vector2")
        .Constructor([](std::optional<float> x, std::optional<float> y) { return Vec2(x.value_or(0), y.value_or(0)); })
        .Property("x", [](Vec2& v) { return v.x; }, [](Vec2& v, float f) { v.x = f; })
        .Property("y", [](Vec2& v) { return v.y; }, [](Vec2& v, float f) { v.y = f; })
        .Meta("__add", [](Vec2 a, Vec2 b) { return a + b; })
        .Meta("__sub", [](Vec2 a, Vec2 b) { return a - b; })
        .Meta("__eq", [](Vec2 a, Vec2 b) { return a == b; });
    // Red, green and blue are required, and only alpha may be left out: Color(1, 0, 0) is {1, 0,
    // 0, 1}. Values are stored as given, without clamping to 0..1.
    b.Class<Color>("Color")
        .Constructor([](float r, float g, float b, std::optional<float> a) { return Color{r, g, b, a.value_or(1.0f)}; })
        .Property("r", [](Color& c) { return c.r; }, [](Color& c, float f) { c.r = f; })
        .Property("g", [](Color& c) { return c.g; }, [](Color& c, float f) { c.g = f; })
        .Property("b", [](Color& c) { return c.b; }, [](Color& c, float f) { c.b = f; })
        .Property("a", [](Color& c) { return c.a; }, [](Color& c, float f) { c.a = f; })
        .Meta("__eq", [](Color a, Color b) { return a == b; });

    // Properties without a setter are read-only to scripts: switchedOn and parent change through
    // SetSwitchedOn and SetParent, and assigning to them raises an error. switchedOn reports
    // SwitchedOn(), while activeWithParents asks IsActive(), so the two can be read separately.
    // Create without a name uses "New Object".
    b.Class<SceneObject>("SceneObject")
        .Static("Create", [](std::optional<std::string> name) { return SceneObject::Create(name.value_or("New Object")); })
        .Static("Find", [](const std::string& path) { return SceneObject::Find(path); })
        .Static("Destroy", [](Handle<SceneObject> o) { SceneObject::Destroy(o); })
        .Static("Clone", [](SceneObject& original, Handle<SceneObject> parent) {
            // The bound function receives a reference, and Self() turns it back into the handle
            // that Clone works with.
            return SceneObject::Clone(original.Self(), parent);
        })
        .Property("name", [](SceneObject& o) { return o.Name(); }, [](SceneObject& o, std::string n) { o.SetName(std::move(n)); })
        .Property("switchedOn", [](SceneObject& o) { return o.SwitchedOn(); })
        .Property("activeWithParents", [](SceneObject& o) { return o.IsActive(); })
        .Property("instanceId", [](SceneObject& o) { return o.InstanceId(); })
        .Property("parent", [](SceneObject& o) { return o.Parent(); })
        .Property("childCount", [](SceneObject& o) { return static_cast<int>(o.ChildCount()); })
        .Property("localPosition", [](SceneObject& o) { return o.LocalPosition(); },
                  [](SceneObject& o, Vec3 v) { o.SetLocalPosition(v); })
        .Property("position", [](SceneObject& o) { return o.Position(); }, [](SceneObject& o, Vec3 v) { o.SetPosition(v); })
        .Property("localScale", [](SceneObject& o) { return o.LocalScale(); }, [](SceneObject& o, Vec3 v) { o.SetLocalScale(v); })
        .Property("localAngles", [](SceneObject& o) { return o.LocalAngles(); },
                  [](SceneObject& o, Vec3 v) { o.SetLocalAngles(v); })
        .Method("SetSwitchedOn", [](SceneObject& o, bool active) { o.SetSwitchedOn(active); })
        .Method("SetParent", [](SceneObject& o, Handle<SceneObject> parent, std::optional<bool> keepWorld) {
            // SetParent(p) means the same as SetParent(p, true); a script has to pass false
            // explicitly for the other behaviour.
            o.SetParent(parent, keepWorld.value_or(true));
        })
        .Method("FindChild", [](SceneObject& o, const std::string& path) { return o.FindChild(path); })
        .Method("GetChild", [](SceneObject& o, int i) {
            // Indices start at 0, unlike Lua's own sequences: with a childCount of 3, the indices
            // 0 to 2 are accepted, and -1 and 3 raise an error. Loops in scripts therefore run
            // from 0 to childCount - 1.
            if (i < 0 || static_cast<size_t>(i) >= o.ChildCount()) throw LuaError("child index out of range");
            return o.Child(static_cast<size_t>(i));
        })
        .Property("transform", [](SceneObject& o) { return Transform{o.Self()}; })
        .Method("FindComponent", &FindComponentByName);
    // A transform reads and writes its object's placement; t.sceneObject leads back.
    b.Class<Transform>("Transform")
        .Property("sceneObject", [](Transform& t) { return t.Object().Self(); })
        .Property("localPosition", [](Transform& t) { return t.Object().LocalPosition(); },
                  [](Transform& t, Vec3 v) { t.Object().SetLocalPosition(v); })
        .Property("position", [](Transform& t) { return t.Object().Position(); },
                  [](Transform& t, Vec3 v) { t.Object().SetPosition(v); })
        .Property("localScale", [](Transform& t) { return t.Object().LocalScale(); },
                  [](Transform& t, Vec3 v) { t.Object().SetLocalScale(v); })
        .Property("localAngles", [](Transform& t) { return t.Object().LocalAngles(); },
                  [](Transform& t, Vec3 v) { t.Object().SetLocalAngles(v); })
        .Meta("__eq", [](Transform a, Transform b) { return a == b; });
    // Exposed classes that name this one as their base inherit these properties, because property
    // lookup climbs the base chain. Each read of transform builds a new Transform value; two reads
    // still compare equal in scripts through Transform's own __eq.
    b.Class<Component>("Component")
        .Property("sceneObject", [](Component& c) { return c.ObjectHandle(); })
        .Property("transform", [](Component& c) { return Transform{c.ObjectHandle()}; })
        .Property("name", [](Component& c) { return c.Name(); })
        .Property("enabled", [](Component& c) { return c.Enabled(); }, [](Component& c, bool e) { c.SetEnabled(e); });

    // Static properties call their getter at each read, so scripts see the current frame's values;
    // constants would be fixed when the classes are installed. Only timeScale has a setter, and
    // assigning to another member raises an error.
    b.Class<FrameTime>("Time")
        .StaticProperty("deltaTime", [] { return Time::DeltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return Time::UnscaledDeltaTime(); })
        .StaticProperty("time", [] { return Time::GameTime(); })
        .StaticProperty("unscaledTime", [] { return Time::UnscaledTime(); })
        .StaticProperty("frameCount", [] { return Time::FrameCount(); })
        .StaticProperty("timeScale", [] { return Time::TimeScale(); }, [](float s) { Time::SetTimeScale(s); });
    // The three button queries take the button number as given, with no range check here.
    // mousePosition is a new Vector3 at each read with z set to 0, so changing its fields has no
    // effect on the input.
    b.Class<Input>("Input")
        .Static("GetMouseButton", [](int button) { return Input::Current().GetMouseButton(button); })
        .Static("GetMouseButtonDown", [](int button) { return Input::Current().GetMouseButtonDown(button); })
        .Static("GetMouseButtonUp", [](int button) { return Input::Current().GetMouseButtonUp(button); })
        .StaticProperty("mousePosition", [] { return Vec3(Input::Current().MouseX(), Input::Current().MouseY(), 0.0f); })
        .StaticProperty("touchCount", [] { return Input::Current().TouchCount(); });
    b.Class<ScreenTag>("Screen")
        .StaticProperty("width", [] { return Input::Current().ScreenWidth(); })
        .StaticProperty("height", [] { return Input::Current().ScreenHeight(); });
    // The writing calls hand their C++ result back to the script instead of dropping it.
    b.Class<Preferences>("Preferences")
        .Static("HasKey", [](const std::string& k) { return Preferences::Current().HasKey(k); })
        .Static("GetString", [](const std::string& k, std::optional<std::string> fallback) {
            return Preferences::Current().GetString(k, fallback.value_or(""));
        })
        .Static("SetString", [](const std::string& k, const std::string& v) { return Preferences::Current().SetString(k, v); })
        .Static("DeleteKey", [](const std::string& k) { return Preferences::Current().DeleteKey(k); })
        .Static("Clear", [] { return Preferences::Current().Clear(); });
    // The message goes through the string conversion, which takes strings and numbers only:
    // Log.Info(42) logs "42", while nil, a boolean or a table raises an argument error, so scripts
    // wrap those in tostring.
    b.Class<Log>("Log")
        .Static("Info", [](const std::string& m) { Log::Info(m); })
        .Static("Warning", [](const std::string& m) { Log::Warning(m); })
        .Static("Error", [](const std::string& m) { Log::Error(m); });
    // The seed keeps only its low 32 bits: Seed(4294967297) equals Seed(1), and Seed(-1) equals
    // Seed(4294967295). Each read of value calls Value() again, so a script that needs one draw
    // twice must store it in a local. Range takes its bounds as floats, so a script that wants an
    // index has to round the result itself.
    b.Class<Random>("Random")
        .Static("Seed", [](lua_Integer seed) { Random::Current().Seed(static_cast<uint32_t>(seed)); })
        .Static("Range", [](float min, float max) { return Random::Current().Range(min, max); })
        .StaticProperty("value", [] { return Random::Current().Value(); });
}
