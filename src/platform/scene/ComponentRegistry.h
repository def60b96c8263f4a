// Component types known to scene data: each registers its factory, its settings reader and
// its clone. Registration is program-wide (types, not state), so it survives engine resets.
// Each library that defines types registers them all in one function (quon_component_types in
// cmake/Quon.cmake), and a program calls those of the libraries it links when it makes an engine
// (RegisterLinkedComponentTypes in platform/loop/Engine.h). Registering a type again replaces it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"

namespace Platform {

class Component;
class SceneObject;

// A reference from scene data to an asset of a bundle: {"asset": {"bundle": B, "name": N}}.
struct AssetRef {
    std::string bundle;  // empty: the bundle the document came from
    std::string name;
};

// Turns asset references into loaded assets while a document is built (bundles do this).
class AssetResolver {
public:
    virtual ~AssetResolver() = default;
    // kind: "sprite", "texture", "audio", "text", "data", ... ; nullptr when missing.
    virtual std::shared_ptr<void> Resolve(const AssetRef& ref, const std::string& kind) const = 0;
};

class SceneDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Read-only view of one component's settings (or a nested value) in a scene document.
class ComponentSettings {
public:
    struct Context;  // the document's id tables and asset resolver
    ComponentSettings(const void* json, const Context* context) : m_Json(json), m_Context(context) {}

    bool Has(const std::string& key) const;
    bool IsNull() const;
    bool IsArray() const;
    bool IsObject() const;
    size_t Size() const;                             // array length or object size
    ComponentSettings At(size_t index) const;        // array element
    ComponentSettings Child(const std::string& key) const;
    std::vector<std::string> Keys() const;

    std::string String(const std::string& key, const std::string& fallback = "") const;
    double Number(const std::string& key, double fallback = 0.0) const;
    float Float(const std::string& key, float fallback = 0.0f) const;
    int Int(const std::string& key, int fallback = 0) const;
    bool Bool(const std::string& key, bool fallback = false) const;
    Vec2 Vector2(const std::string& key, Vec2 fallback = Vec2(0.0f)) const;
    Vec3 Vector3(const std::string& key, Vec3 fallback = Vec3(0.0f)) const;
    Color ColorValue(const std::string& key, Color fallback = Color{}) const;
    // This value itself (for array elements).
    std::string AsString(const std::string& fallback = "") const;
    double AsNumber(double fallback = 0.0) const;

    // {"ref": "id"}: an object of the same document (a component id gives its object).
    Handle<SceneObject> ObjectRef(const std::string& key) const;
    // This value itself as {"ref": "id"} (for arrays of references).
    Handle<SceneObject> AsObjectRef() const;
    // {"ref": "id"}: a component of the same document (an object id gives its first T).
    Component* ComponentRef(const std::string& key) const;
    template <class T>
    T* Ref(const std::string& key) const;
    std::optional<AssetRef> Asset(const std::string& key) const;
    // The asset, resolved through the document's resolver (nullptr without one or when missing).
    std::shared_ptr<void> ResolveAsset(const std::string& key, const std::string& kind) const;
    std::string Dump() const;  // the raw JSON text

private:
    Handle<SceneObject> ObjectRefOf(const void* value) const;

    const void* m_Json;
    const Context* m_Context;
};

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::function<void(Component&, const ComponentSettings&)> read;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
};

class ComponentRegistry {
public:
    static void Register(ComponentType type);
    // T is default-constructible and copyable; read fills it from its settings.
    template <class T>
    static void Register(const std::string& name, std::function<void(T&, const ComponentSettings&)> read = {}) {
        ComponentType type;
        type.name = name;
        type.type = typeid(T);
        type.create = [] { return std::make_unique<T>(); };
        if (read) type.read = [read](Component& c, const ComponentSettings& s) { read(static_cast<T&>(c), s); };
        if constexpr (std::is_copy_constructible_v<T>)
            type.clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
        Register(std::move(type));
    }
    static const ComponentType* Find(const std::string& name);
    static const ComponentType* Find(std::type_index type);
    // The registered clone, else the component's own Clone(); nullptr when it cannot be cloned.
    static std::unique_ptr<Component> CloneComponent(const Component& component);
};

}  // namespace Platform

#include "platform/scene/SceneObject.h"

template <class T>
T* Platform::ComponentSettings::Ref(const std::string& key) const {
    if (T* direct = dynamic_cast<T*>(ComponentRef(key))) return direct;
    Handle<SceneObject> object = ObjectRef(key);
    return object ? object->FindComponent<T>() : nullptr;
}
