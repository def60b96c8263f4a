// Components: behaviours attached to a scene object.
//
// Lifecycle, in this order: OnCreate (when the object first becomes active in the hierarchy, or
// at once when added to an active object), OnEnable, OnStart (before the first per-frame step),
// then every frame OnUpdate, every physics step OnFixedUpdate, after all updates OnLateUpdate;
// OnDisable when it or its object goes inactive; OnDestroy when destroyed. Within one step,
// components run in the order they were created. An exception escaping a callback is logged at
// error level and the loop goes on.
//
// Cloning copies a component through the copy function its type registers (see SceneData.h)
// or, for types that are copyable, through Clone(); RemapReferences then points the copy's
// handles into the cloned subtree.
#pragma once

#include <memory>
#include <string>

#include "platform/loop/Task.h"
#include "platform/scene/Handle.h"

namespace Platform {

class SceneObject;
class CloneMap;
class Scene;

class Component : public EngineObject {
public:
    Component() = default;
    Component(const Component& other);  // copies settings only, never ownership or state
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    SceneObject& Object() const;              // the owning scene object
    Handle<SceneObject> ObjectHandle() const;
    const std::string& Name() const;          // the owning object's name

    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    // Destroy was asked and takes effect at the end of the frame; lookups no longer find it.
    bool IsDestroyPending() const { return m_DestroyPending; }

    // Resumable tasks owned by this component; stopped when its object is deactivated or the
    // component is destroyed (disabling the component alone does not stop them).
    TaskId StartTask(Task task);
    void StopTask(TaskId id);
    void StopAllTasks();

    // Copy of this component for cloning; the default says the type cannot be cloned.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    virtual void RemapReferences(const CloneMap&) {}

    // Readable type name for logs and scene data.
    virtual std::string TypeName() const;

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    // The default steps do nothing and tell the scene so: a type that does not override one is
    // taken off that step's list after its first call, so frames walk only the components that
    // have the step. An override must not call these.
    virtual void OnUpdate() { m_NoSteps |= kUpdateStep; }
    virtual void OnFixedUpdate() { m_NoSteps |= kFixedStep; }
    virtual void OnLateUpdate() { m_NoSteps |= kLateStep; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class Scene;

    static constexpr uint8_t kFixedStep = 1, kUpdateStep = 2, kLateStep = 4;

    SceneObject* m_Owner = nullptr;
    uint8_t m_NoSteps = 0;   // steps this component's type leaves at the default
    uint8_t m_HasSteps = 0;  // steps a first call has shown it overrides
    uint64_t m_CreationOrder = 0;
    bool m_Enabled = true;
    bool m_Created = false;
    bool m_Started = false;
    bool m_EnabledCalled = false;  // OnEnable ran and OnDisable has not
    bool m_DestroyPending = false;
    bool m_Destroyed = false;
    bool m_Listed = false;  // in the scene's step lists: enable ran, no destroy asked
};

// Convenience base that clones through the derived type's copy constructor.
template <class Derived>
class CloneableComponent : public Component {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace Platform
