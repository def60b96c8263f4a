// The scene: owner of every scene object, and the stepper of components.
// An engine service: it hooks the FixedStep, Update, LateUpdate and Destroy phases.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/StepList.h"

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
    // The enable and disable steps: the flag, the step lists, then the callback.
    void CallEnable(Component& component);
    void CallDisable(Component& component);
    // Puts a component into the step lists or takes it out, as its readiness now says.
    void Relist(Component& component);

    enum StepIndex { kFixed, kUpdate, kLate, kSteps };  // list index; the step's bit is 1 << index
    // One step over the list in creation order. startFirst: a component's start step runs
    // before its first call. The step is a template argument, so each walk makes plain
    // virtual calls.
    template <StepIndex which, void (Component::*callback)(), bool startFirst>
    void Walk();
    // A marked entry: a start to run first, a type to learn, or a vacant place.
    template <StepIndex which, void (Component::*callback)(), bool startFirst>
    void StepMarked(StepList::Walk& walk, uintptr_t entry);

    static Scene* s_Current;  // the engine's scene, from its creation to the end of its teardown

    Engine& m_Engine;
    std::vector<std::unique_ptr<SceneObject>> m_Roots;
    StepList m_Steppers[kSteps];  // per step, the ready components that may have it
    std::vector<Handle<SceneObject>> m_DestroyObjects;
    std::vector<Handle<Component>> m_DestroyComponents;
    uint64_t m_NextCreationOrder = 1;
};

}  // namespace Platform
