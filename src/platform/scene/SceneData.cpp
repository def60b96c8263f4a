/*
 * Turns JSON scene documents into live scene objects and gives component types a typed, forgiving
 * view of their settings. Parse checks the document's outline and nesting depth; Build then works
 * in two passes, first creating the objects and components while noting their ids, then handing
 * each component its settings, so a reference may point forward in the document. Top objects stay
 * switched off until both passes are done, and a failure in either pass destroys what was created.
 * The component registry links type names in the data to the functions that create, read and clone
 * components.
 */
#include "platform/scene/SceneData.h"
#include "platform/scene/SettingsRecorder.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "platform/scene/Scene.h"

namespace Platform {

using nlohmann::json;

// Lookup state shared by the settings views of one Build call. It lives on Build's stack and holds
// raw pointers, so a ComponentSettings must not be kept after its read function returns.
struct ComponentSettings::Context {
    std::unordered_map<std::string, SceneObject*> objects;
    std::unordered_map<std::string, Component*> components;
    const AssetResolver* assets = nullptr;
};

namespace {

const json& J(const void* p) { return *static_cast<const json*>(p); }

// Reports the key to an active recorder before looking it up, so absent keys are recorded too.
// Returns nullptr when the value is not an object or lacks the key; a key holding JSON null still
// returns a pointer.
const json* Field(const void* p, const std::string& key) {
    if (SettingsRecorder::Active()) SettingsRecorder::Asked(p, key);
    const json& j = J(p);
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// A field of the expected type, else the fallback: data written by hand or damaged in transit
// reads as a default, never as an escaping type error.
std::string StringOr(const json& object, const std::string& key, const std::string& fallback) {
    const json* f = Field(&object, key);
    return f && f->is_string() ? f->get<std::string>() : fallback;
}

bool BoolOr(const json& object, const std::string& key, bool fallback) {
    const json* f = Field(&object, key);
    return f && f->is_boolean() ? f->get<bool>() : fallback;
}

// A number as an int, clamped into its range (a double outside it has no int value).
int ClampedInt(double value) {
    // The negated comparison also catches NaN, which compares false with everything and becomes 0;
    // casting it to int would be undefined. Other values lose their fraction: 3.9 gives 3, -3.9
    // gives -3, and 1e12 gives INT_MAX.
    if (!(value > static_cast<double>(INT_MIN))) return value != value ? 0 : INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// Falls back per element, not as a whole: [5, "x"] over a fallback of (1, 1, 1) gives (5, 1, 1).
// Elements past the third are ignored.
Vec3 ReadVec3(const json& j, Vec3 fallback) {
    if (!j.is_array()) return fallback;
    Vec3 v = fallback;
    for (size_t i = 0; i < 3 && i < j.size(); ++i)
        if (j[i].is_number()) v[static_cast<int>(i)] = j[i].get<float>();
    return v;
}

// Takes the id out of {"ref": "id"}. An empty result means no reference, which callers treat as
// null and not as an error.
std::string RefId(const json* j) {
    if (!j || !j->is_object()) return {};
    auto it = j->find("ref");
    return it != j->end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- ComponentSettings ----

bool ComponentSettings::Has(const std::string& key) const { return Field(m_Json, key) != nullptr; }
bool ComponentSettings::IsNull() const { return !m_Json || J(m_Json).is_null(); }
bool ComponentSettings::IsArray() const { return m_Json && J(m_Json).is_array(); }
bool ComponentSettings::IsObject() const { return m_Json && J(m_Json).is_object(); }
// Follows the JSON library's count: elements for an array or object, 0 for null, 1 for a plain
// string, number or boolean.
size_t ComponentSettings::Size() const { return m_Json ? J(m_Json).size() : 0; }

ComponentSettings ComponentSettings::At(size_t index) const {
    // A shared null value stands in for a bad index, so the result can be queried further and
    // IsNull() tells the caller nothing was there. Child does the same for an absent key.
    static const json null;
    if (!IsArray() || index >= J(m_Json).size()) return ComponentSettings(&null, m_Context);
    return ComponentSettings(&J(m_Json)[index], m_Context);
}

ComponentSettings ComponentSettings::Child(const std::string& key) const {
    static const json null;
    const json* f = m_Json ? Field(m_Json, key) : nullptr;
    return ComponentSettings(f ? f : &null, m_Context);
}

std::vector<std::string> ComponentSettings::Keys() const {
    // The caller sees all keys at once, so the recorder is told about the whole value instead of
    // single keys.
    SettingsRecorder::AskedAll(m_Json);
    std::vector<std::string> keys;
    if (IsObject())
        for (auto& [k, v] : J(m_Json).items()) keys.push_back(k);
    return keys;
}

std::string ComponentSettings::String(const std::string& key, const std::string& fallback) const {
    const json* f = Field(m_Json, key);
    return f && f->is_string() ? f->get<std::string>() : fallback;
}

double ComponentSettings::Number(const std::string& key, double fallback) const {
    const json* f = Field(m_Json, key);
    if (f && f->is_number()) return f->get<double>();
    // Booleans count as numbers here, true as 1 and false as 0; AsNumber and Int do not accept
    // them.
    if (f && f->is_boolean()) return f->get<bool>() ? 1.0 : 0.0;
    return fallback;
}

float ComponentSettings::Float(const std::string& key, float fallback) const {
    return static_cast<float>(Number(key, fallback));
}

int ComponentSettings::Int(const std::string& key, int fallback) const {
    const json* f = Field(m_Json, key);
    // The unsigned test must come first, because the library's integer test is true for unsigned
    // values as well. Read as int64_t, 18446744073709551615 would turn into -1; here it is clamped
    // to INT_MAX.
    if (f && f->is_number_unsigned()) return f->get<uint64_t>() > uint64_t(INT_MAX) ? INT_MAX : f->get<int>();
    if (f && f->is_number_integer()) return std::clamp<int64_t>(f->get<int64_t>(), INT_MIN, INT_MAX);
    if (f && f->is_number()) return ClampedInt(f->get<double>());
    return fallback;
}

bool ComponentSettings::Bool(const std::string& key, bool fallback) const {
    const json* f = Field(m_Json, key);
    if (f && f->is_boolean()) return f->get<bool>();
    // Any number but zero reads as true, so 0.5 is true as well.
    if (f && f->is_number()) return f->get<double>() != 0.0;
    return fallback;
}

Vec2 ComponentSettings::Vector2(const std::string& key, Vec2 fallback) const {
    const json* f = Field(m_Json, key);
    if (!f) return fallback;
    // Goes through the three-element reader with a dummy z, which is then dropped; x and y keep
    // their own fallbacks.
    Vec3 v = ReadVec3(*f, Vec3(fallback, 0.0f));
    return Vec2(v.x, v.y);
}

Vec3 ComponentSettings::Vector3(const std::string& key, Vec3 fallback) const {
    const json* f = Field(m_Json, key);
    return f ? ReadVec3(*f, fallback) : fallback;
}

Color ComponentSettings::ColorValue(const std::string& key, Color fallback) const {
    const json* f = Field(m_Json, key);
    if (!f || !f->is_array()) return fallback;
    // Starting from the fallback lets a three-element array set the colour and keep the fallback's
    // alpha.
    float c[4] = {fallback.r, fallback.g, fallback.b, fallback.a};
    for (size_t i = 0; i < 4 && i < f->size(); ++i)
        if ((*f)[i].is_number()) c[i] = (*f)[i].get<float>();
    return Color{c[0], c[1], c[2], c[3]};
}

std::string ComponentSettings::AsString(const std::string& fallback) const {
    return m_Json && J(m_Json).is_string() ? J(m_Json).get<std::string>() : fallback;
}

double ComponentSettings::AsNumber(double fallback) const {
    return m_Json && J(m_Json).is_number() ? J(m_Json).get<double>() : fallback;
}

Handle<SceneObject> ComponentSettings::ObjectRef(const std::string& key) const {
    return ObjectRefOf(Field(m_Json, key));
}

Handle<SceneObject> ComponentSettings::AsObjectRef() const { return ObjectRefOf(m_Json); }

// Resolves an id to an object, trying objects first and then components, where a component's id
// stands for the object that holds it. No reference or no context gives a null handle; an id found
// in neither map throws, which makes Build fail.
Handle<SceneObject> ComponentSettings::ObjectRefOf(const void* value) const {
    std::string id = RefId(static_cast<const json*>(value));
    if (id.empty() || !m_Context) return nullptr;
    if (auto it = m_Context->objects.find(id); it != m_Context->objects.end()) return Handle<SceneObject>(it->second);
    if (auto it = m_Context->components.find(id); it != m_Context->components.end())
        return it->second->ObjectHandle();
    throw SceneDataError("scene data refers to a missing id \"" + id + "\"");
}

Component* ComponentSettings::ComponentRef(const std::string& key) const {
    std::string id = RefId(Field(m_Json, key));
    if (id.empty() || !m_Context) return nullptr;
    if (auto it = m_Context->components.find(id); it != m_Context->components.end()) return it->second;
    // The id exists but names an object, so there is no component to return; only an id unknown to
    // both maps throws.
    if (m_Context->objects.count(id)) return nullptr;
    throw SceneDataError("scene data refers to a missing id \"" + id + "\"");
}

std::optional<AssetRef> ComponentSettings::Asset(const std::string& key) const {
    const json* f = Field(m_Json, key);
    if (!f || !f->is_object()) return std::nullopt;
    auto it = f->find("asset");
    if (it == f->end()) return std::nullopt;
    // The short form {"asset": "name"} leaves the bundle empty; the long form gives bundle and
    // name as fields, each empty when absent or not a string.
    if (it->is_string()) return AssetRef{"", it->get<std::string>()};
    if (!it->is_object()) return std::nullopt;
    AssetRef ref;
    ref.bundle = StringOr(*it, "bundle", "");
    ref.name = StringOr(*it, "name", "");
    return ref;
}

std::shared_ptr<void> ComponentSettings::ResolveAsset(const std::string& key, const std::string& kind) const {
    auto ref = Asset(key);
    // Without an asset field, a context or a resolver the result is null, so scene data can be
    // built with no assets at hand.
    if (!ref || !m_Context || !m_Context->assets) return nullptr;
    return m_Context->assets->Resolve(*ref, kind);
}

std::string ComponentSettings::Dump() const {
    SettingsRecorder::AskedAll(m_Json);
    return m_Json ? J(m_Json).dump() : "null";
}

// ---- ComponentRegistry ----

namespace {
struct RegistryTables {
    std::unordered_map<std::string, ComponentType> byName;
    std::unordered_map<std::type_index, std::string> nameOf;
};
RegistryTables& Registry() {
    // A function-local static is constructed on first use, so types can be registered from static
    // initialisers in any order.
    static RegistryTables tables;
    return tables;
}
}  // namespace

void ComponentRegistry::Register(ComponentType type) {
    auto& r = Registry();
    // Reads the name before the next line moves the type away. Registering a name again replaces
    // the earlier entry.
    r.nameOf[type.type] = type.name;
    r.byName[type.name] = std::move(type);
}

const ComponentType* ComponentRegistry::Find(const std::string& name) {
    auto& r = Registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : &it->second;
}

// Goes from C++ type to name to entry, so both forms of Find return the same record.
const ComponentType* ComponentRegistry::Find(std::type_index type) {
    auto& r = Registry();
    auto it = r.nameOf.find(type);
    return it == r.nameOf.end() ? nullptr : Find(it->second);
}

std::unique_ptr<Component> ComponentRegistry::CloneComponent(const Component& component) {
    // typeid on the reference gives the object's dynamic type. A registered clone function takes
    // precedence over the component's own Clone().
    if (auto* type = Find(std::type_index(typeid(component))); type && type->clone) return type->clone(component);
    return component.Clone();
}

// ---- SceneData ----

struct SceneData::Impl {
    json document;
};

SceneData::SceneData() : m_Impl(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because destroying or replacing the owned Impl
// needs its definition.
SceneData::~SceneData() = default;
SceneData::SceneData(SceneData&&) noexcept = default;
SceneData& SceneData::operator=(SceneData&&) noexcept = default;

SceneData SceneData::Parse(std::string_view text) {
    SceneData data;
    try {
        data.m_Impl->document = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        throw SceneDataError(std::string("scene data is not valid JSON: ") + e.what());
    }
    const json& doc = data.m_Impl->document;
    // The order matters: on a const value, operator[] must not be used with a key that is absent,
    // so contains() is asked first.
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw SceneDataError("scene data has no \"objects\" array");
    // Walked without recursion, before anything builds (recursively) on the tree.
    std::vector<std::pair<const json*, int>> open;
    // Top objects count as level 1. An object at level kMaxDepth is accepted as long as it has no
    // children of its own.
    for (const json& top : doc["objects"]) open.emplace_back(&top, 1);
    while (!open.empty()) {
        auto [node, depth] = open.back();
        open.pop_back();
        if (!node->is_object()) continue;
        auto it = node->find("children");
        if (it == node->end() || !it->is_array() || it->empty()) continue;
        if (depth >= kMaxDepth)
            throw SceneDataError("scene data nests objects deeper than " + std::to_string(kMaxDepth) + " levels");
        for (const json& child : *it) open.emplace_back(&child, depth + 1);
    }
    return data;
}

SceneData SceneData::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneDataError("cannot open scene data " + path);
    std::stringstream buffer;
    // An empty file leaves an empty string, which Parse rejects as invalid JSON.
    buffer << in.rdbuf();
    return Parse(buffer.str());
}

namespace {

// Links a created object and its components to the JSON they came from, for the settings pass. The
// JSON pointers refer into the SceneData's document, which must stay unchanged during the build.
struct Built {
    const json* node;
    SceneObject* object;
    std::vector<std::pair<const json*, Component*>> components;
};

// Creates one object with its transform and components, then its children by recursion, which
// Parse's depth limit keeps bounded. Settings are not read here, since the ids they name may
// belong to nodes not yet built.
void BuildNode(const json& node, const Handle<SceneObject>& parent, bool top, ComponentSettings::Context& ctx,
           std::vector<Built>& built, std::vector<Handle<SceneObject>>& created) {
    if (!node.is_object()) throw SceneDataError("scene data object entry is not an object");
    Handle<SceneObject> object = SceneObject::Create(StringOr(node, "name", "New Object"));
    // Recorded before anything below can throw, so that Build's cleanup also finds a half-built
    // object.
    created.push_back(object);
    SceneObject* o = object.Get();
    // Tops stay inactive until every setting is read; children take their flag now.
    o->SetSwitchedOn(top ? false : BoolOr(node, "active", true));
    if (parent) o->SetParent(parent, false);
    if (auto it = node.find("position"); it != node.end()) o->SetLocalPosition(ReadVec3(*it, Vec3(0.0f)));
    if (auto it = node.find("rotation"); it != node.end()) o->SetLocalAngles(ReadVec3(*it, Vec3(0.0f)));
    if (auto it = node.find("scale"); it != node.end()) o->SetLocalScale(ReadVec3(*it, Vec3(1.0f)));
    // If an id occurs twice among the objects, the later one wins; components have a map of their
    // own with the same rule.
    if (node.contains("id") && node["id"].is_string()) ctx.objects[node["id"].get<std::string>()] = o;

    Built entry{&node, o, {}};
    if (auto it = node.find("components"); it != node.end() && it->is_array()) {
        for (const json& c : *it) {
            if (!c.is_object()) throw SceneDataError("scene data component entry is not an object");
            std::string typeName = StringOr(c, "type", "");
            const ComponentType* type = ComponentRegistry::Find(typeName);
            if (!type || !type->create) throw SceneDataError("scene data names an unknown component type \"" + typeName + "\"");
            std::unique_ptr<Component> component = type->create();
            component->SetEnabled(BoolOr(c, "enabled", true));
            // Ownership passes to the object; the raw pointer is kept for the id map and the
            // settings pass.
            Component* raw = o->AddComponentInstance(std::move(component));
            if (c.contains("id") && c["id"].is_string()) ctx.components[c["id"].get<std::string>()] = raw;
            entry.components.emplace_back(&c, raw);
        }
    }
    // Added before the children, so a parent always precedes its descendants in the list; Build
    // relies on this to find each top object.
    built.push_back(std::move(entry));
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (const json& child : *it) BuildNode(child, object, false, ctx, built, created);
}

}  // namespace

std::vector<Handle<SceneObject>> SceneData::Build(const Handle<SceneObject>& parent,
                                                        const AssetResolver* assets) const {
    ComponentSettings::Context ctx;
    ctx.assets = assets;
    std::vector<Built> built;
    std::vector<std::pair<Handle<SceneObject>, bool>> tops;
    std::vector<Handle<SceneObject>> created;
    try {
        for (const json& node : m_Impl->document["objects"]) {
            size_t first = built.size();
            BuildNode(node, parent, true, ctx, built, created);
            // The entry at the old size is the top object itself, as its descendants were added
            // after it. Its wanted active flag is kept for the end.
            tops.emplace_back(Handle<SceneObject>(built[first].object), BoolOr(node, "active", true));
        }
        // Second pass: all ids of the document are known by now, so references between any two
        // objects resolve, whatever their order.
        for (auto& entry : built)
            for (auto& [settings, component] : entry.components) {
                const ComponentType* type = ComponentRegistry::Find(std::type_index(typeid(*component)));
                if (type && type->read) type->read(*component, ComponentSettings(settings, &ctx));
            }
    } catch (...) {
        // Newest first, so children go before their parents.
        for (auto it = created.rbegin(); it != created.rend(); ++it) SceneObject::DestroyImmediate(*it);
        // A settings reader that met a value of another type fails the document like any other fault.
        try {
            // Rethrown to sort it by type: a JSON error becomes a SceneDataError, and anything
            // else leaves Build unchanged.
            throw;
        } catch (const json::exception& e) {
            throw SceneDataError(std::string("scene data settings of an unexpected type: ") + e.what());
        }
    }
    std::vector<Handle<SceneObject>> result;
    for (auto& [top, active] : tops) {
        // Switching on one top object can run callbacks that destroy another, so each handle is
        // tested first. The result still has one entry per top object, in document order, even if
        // its object is gone.
        if (active && top) top->SetSwitchedOn(true);
        result.push_back(top);
    }
    return result;
}

std::vector<Handle<SceneObject>> LoadScene(const SceneData& scene, const AssetResolver* assets) {
    // The old objects go before the new ones are built, so the two sets never mix; if Build
    // throws, the old scene is already unloaded.
    Scene::Current().UnloadSceneObjects();
    return scene.Build(nullptr, assets);
}

}  // namespace Platform
