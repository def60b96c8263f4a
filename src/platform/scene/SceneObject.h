// Scene objects: a name, an on/off switch, a transform, children and components.
//
// Objects are owned by the Scene; code refers to them through Handle<SceneObject>.
// Create() makes an active object at the top of the scene. Destroy() takes effect at the end
// of the frame (outside a frame: at once). Ids are unique and never reused in a process.
// Transform: local position, rotation and scale relative to the parent; world values are
// composed through the parents (translation * rotation * scale).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"
#include "platform/scene/SceneStamp.h"

namespace Platform {

class Scene;

class SceneObject : public EngineObject {
public:
    static Handle<SceneObject> Create(std::string name = "New Object");
    // Clones the object with its children and components; references inside the subtree
    // point into the clone. The clone is switched on when the original is; it sits at the top of
    // the scene unless a parent is given (placed by its local values under that parent).
    static Handle<SceneObject> Clone(const Handle<SceneObject>& original,
                                           const Handle<SceneObject>& parent = nullptr);
    static void Destroy(const Handle<SceneObject>& object);
    static void DestroyImmediate(const Handle<SceneObject>& object);
    static void KeepAcrossSceneLoads(const Handle<SceneObject>& object);
    // The first top-level object of that name, or a path "Root/Child/Leaf".
    static Handle<SceneObject> Find(std::string_view nameOrPath);

    ~SceneObject() override;

    Handle<SceneObject> Self() { return Handle<SceneObject>(this); }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    int32_t InstanceId() const { return m_InstanceId; }
    bool IsDestroyPending() const { return m_DestroyPending; }
    bool IsKeptAcrossSceneLoads() const;

    // An object is switched on or off by itself; it is active (it updates, draws and receives
    // events) while it and every parent above it are switched on.
    bool SwitchedOn() const { return m_SwitchedOn; }
    bool IsActive() const;
    void SetSwitchedOn(bool on);

    // ---- hierarchy ----
    Handle<SceneObject> Parent() const;
    // keepWorld: keep the world placement (position, rotation, scale) across the change.
    void SetParent(const Handle<SceneObject>& parent, bool keepWorld = true);
    size_t ChildCount() const { return m_Children.size(); }
    Handle<SceneObject> Child(size_t index) const;
    std::vector<Handle<SceneObject>> Children() const;
    // A direct child by name, or a path "a/b/c" below this object.
    Handle<SceneObject> FindChild(std::string_view nameOrPath) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    bool IsChildOf(const SceneObject& ancestor) const;

    // ---- transform ----
    Vec3 LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(const Vec3& p) {
        m_LocalPosition = p;
        SceneStamp::Touch(*this, SceneStamp::Change::Moved);
    }
    Quat LocalRotation() const { return m_LocalRotation; }
    void SetLocalRotation(const Quat& q) {
        m_LocalRotation = glm::normalize(q);
        SceneStamp::Touch(*this, SceneStamp::Change::Moved);
    }
    Vec3 LocalAngles() const { return EulerFromQuat(m_LocalRotation); }
    void SetLocalAngles(const Vec3& degrees) {
        m_LocalRotation = QuatFromEuler(degrees);
        SceneStamp::Touch(*this, SceneStamp::Change::Moved);
    }
    Vec3 LocalScale() const { return m_LocalScale; }
    void SetLocalScale(const Vec3& s) {
        m_LocalScale = s;
        SceneStamp::Touch(*this, SceneStamp::Change::Moved);
    }

    Vec3 Position() const;
    void SetPosition(const Vec3& world);
    Quat Rotation() const;
    void SetRotation(const Quat& world);
    Vec3 Angles() const { return EulerFromQuat(Rotation()); }
    void SetAngles(const Vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
    Vec3 LossyScale() const;
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;

    // ---- components ----
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        AttachComponent(std::move(component));
        return raw;
    }
    Component* AddComponentInstance(std::unique_ptr<Component> component) {
        Component* raw = component.get();
        AttachComponent(std::move(component));
        return raw;
    }
    template <class T>
    T* FindComponent() const {
        for (auto& c : m_Components)
            if (!c->m_DestroyPending) {
                // The exact type first: a pointer compare, where the cast walks the hierarchy.
                const Component& component = *c;
                if (typeid(component) == typeid(T)) return static_cast<T*>(c.get());
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
            }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindComponents() const {
        std::vector<T*> out;
        for (auto& c : m_Components)
            if (!c->m_DestroyPending)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first; includeInactive also searches inactive objects.
    template <class T>
    T* FindComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || IsActive())
            if (T* t = FindComponent<T>()) return t;
        for (auto& child : m_Children)
            if (T* t = child->FindComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void FindComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (includeInactive || IsActive())
            for (T* t : FindComponents<T>()) out.push_back(t);
        for (auto& child : m_Children) child->FindComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_Components; }
    // Destroys the component at the end of the frame (at once outside a frame).
    static void DestroyComponent(Component* component);

private:
    friend class Scene;
    friend class Component;
    explicit SceneObject(std::string name);

    void AttachComponent(std::unique_ptr<Component> component);
    void PropagateActivation(bool becameActive);
    SceneObject* Root();

    std::string m_Name;
    int32_t m_InstanceId = 0;
    bool m_SwitchedOn = true;
    bool m_DestroyPending = false;
    bool m_KeepAcrossLoads = false;
    SceneObject* m_Parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> m_Children;
    std::vector<std::unique_ptr<Component>> m_Components;
    Vec3 m_LocalPosition{0.0f};
    Quat m_LocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 m_LocalScale{1.0f};
};

// Maps handles of an original subtree to their clones (used by RemapReferences).
class CloneMap {
public:
    Handle<SceneObject> Map(const Handle<SceneObject>& original) const;
    Component* MapComponent(const Component* original) const;
    template <class T>
    Handle<T> Map(const Handle<T>& original) const
        requires std::is_base_of_v<Component, T>
    {
        Component* mapped = MapComponent(original.Get());
        return mapped ? Handle<T>(static_cast<T*>(mapped)) : original;
    }

    void AddObject(const SceneObject* original, SceneObject* clone);
    void AddComponent(const Component* original, Component* clone);

private:
    std::unordered_map<uint64_t, SceneObject*> m_Objects;
    std::unordered_map<uint64_t, Component*> m_Components;
};

}  // namespace Platform
