// The scene: owner of every scene object, and the stepper of components.
// An engine service: it hooks the FixedStep, Update, LateUpdate and Destroy phases.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

class Scene : public EngineService {
public:
    explicit Scene(Engine& engine);
    ~Scene() override;
    static Scene& Current();

    const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return m_Roots; }
    Handle<SceneObject> FindRoot(std::string_view name) const;
    // Destroys every object not kept across scene loads (at once), as a scene load does.
    void UnloadSceneObjects();
    size_t ObjectCount() const;

    // Runs a component callback with the loop's error rule: exceptions are logged.
    static void Guard(Component& component, void (Component::*callback)());

private:
    friend class SceneObject;
    friend class Component;

    void Adopt(std::unique_ptr<SceneObject> object);        // becomes a root
    std::unique_ptr<SceneObject> Release(SceneObject* object);  // a root leaves the root list
    void Register(Component* component);
    void QueueDestroy(SceneObject* object);
    void QueueDestroy(Component* component);
    void DestroyNow(SceneObject* object);
    void DestroyNow(Component* component);
    void RunDestroyQueue();

    void StepFixed();
    void StepUpdate();
    void StepLate();
    // Components that may have a step, per step, in creation order: every component is listed
    // in all three when registered and leaves a list once its first call shows the default.
    enum StepList { kFixed, kUpdate, kLate, kStepLists };
    // One step over the list's active components in creation order; startFirst runs a
    // component's start step before its first call.
    // The step is a template argument, so each walk makes plain virtual calls.
    template <StepList which, void (Component::*callback)(), uint8_t stepBit, bool startFirst>
    void Walk();
    void Unlist(Component* component);
    void Compact();

    Engine& m_Engine;
    std::vector<std::unique_ptr<SceneObject>> m_Roots;
    std::vector<Component*> m_Steppers[kStepLists];  // nullptr once destroyed or unlisted
    std::vector<Handle<SceneObject>> m_DestroyObjects;
    std::vector<Handle<Component>> m_DestroyComponents;
    uint64_t m_NextCreationOrder = 1;
    int m_WalkDepth = 0;
    bool m_NeedsCompact = false;
    bool m_TearingDown = false;
};

}  // namespace Platform
