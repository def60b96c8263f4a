#include "platform/scene/Scene.h"

#include <algorithm>
#include <exception>

#include "platform/loop/Log.h"

namespace Platform {

Scene::Scene(Engine& engine) : m_Engine(engine) {
    engine.AddPhaseHook(FramePhase::FixedStep, [this] { StepFixed(); });
    engine.AddPhaseHook(FramePhase::Update, [this] { StepUpdate(); });
    engine.AddPhaseHook(FramePhase::LateUpdate, [this] { StepLate(); });
    engine.AddPhaseHook(FramePhase::Destroy, [this] { RunDestroyQueue(); });
}

Scene::~Scene() {
    // Engine reset: every object goes, kept ones too, with their destroy callbacks.
    m_TearingDown = true;
    while (!m_Roots.empty()) DestroyNow(m_Roots.back().get());
    for (auto& list : m_Steppers) list.clear();
}

Scene& Scene::Current() { return Engine::Current().Service<Scene>(); }

namespace {

// Inside a catch block: logs what escaped a component's callback.
void LogEscaped(const Component& component) {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("unknown exception in " + component.TypeName());
    }
}

// Guard for the per-frame steps, with the callback known at compile time.
template <void (Component::*callback)()>
inline void Step(Component& component) {
    try {
        (component.*callback)();
    } catch (...) {
        LogEscaped(component);
    }
}

}  // namespace

void Scene::Guard(Component& component, void (Component::*callback)()) {
    try {
        (component.*callback)();
    } catch (...) {
        LogEscaped(component);
    }
}

Handle<SceneObject> Scene::FindRoot(std::string_view name) const {
    for (auto& root : m_Roots)
        if (!root->m_DestroyPending && root->Name() == name) return Handle<SceneObject>(root.get());
    return nullptr;
}

size_t Scene::ObjectCount() const {
    size_t count = 0;
    std::vector<const SceneObject*> stack;
    for (auto& r : m_Roots) stack.push_back(r.get());
    while (!stack.empty()) {
        auto* o = stack.back();
        stack.pop_back();
        ++count;
        for (auto& c : o->m_Children) stack.push_back(c.get());
    }
    return count;
}

void Scene::UnloadSceneObjects() {
    std::vector<Handle<SceneObject>> doomed;
    for (auto& root : m_Roots)
        if (!root->m_KeepAcrossLoads) doomed.emplace_back(root.get());
    for (auto& h : doomed)
        if (auto* o = h.Get()) DestroyNow(o);
}

void Scene::Adopt(std::unique_ptr<SceneObject> object) {
    SceneStamp::Bump();
    m_Roots.push_back(std::move(object));
}

std::unique_ptr<SceneObject> Scene::Release(SceneObject* object) {
    // From the back: teardown and most destroys take the newest roots.
    auto it = std::find_if(m_Roots.rbegin(), m_Roots.rend(), [object](auto& r) { return r.get() == object; });
    if (it == m_Roots.rend()) return nullptr;
    auto owned = std::move(*it);
    m_Roots.erase(std::next(it).base());
    return owned;
}

void Scene::Register(Component* component) {
    component->m_CreationOrder = m_NextCreationOrder++;
    for (auto& list : m_Steppers) list.push_back(component);
}

void Scene::QueueDestroy(SceneObject* object) {
    SceneStamp::Bump();
    if (!m_Engine.InFrame()) {
        DestroyNow(object);
        return;
    }
    if (object->m_DestroyPending) return;
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        auto* o = stack.back();
        stack.pop_back();
        o->m_DestroyPending = true;
        for (auto& c : o->m_Children) stack.push_back(c.get());
    }
    m_DestroyObjects.emplace_back(object);
}

void Scene::QueueDestroy(Component* component) {
    SceneStamp::Bump();
    if (!m_Engine.InFrame()) {
        DestroyNow(component);
        return;
    }
    if (component->m_DestroyPending) return;
    component->m_DestroyPending = true;
    m_DestroyComponents.emplace_back(component);
}

void Scene::DestroyNow(Component* component) {
    SceneStamp::Bump();
    if (component->m_Destroyed) return;
    component->m_Destroyed = true;
    component->m_DestroyPending = true;
    if (component->m_EnabledCalled) {
        component->m_EnabledCalled = false;
        Guard(*component, &Component::OnDisable);
    }
    if (component->m_Created) Guard(*component, &Component::OnDestroy);
    if (auto* tasks = m_Engine.FindService<TaskScheduler>()) tasks->StopOwner(component);
    Unlist(component);
    SceneObject* owner = component->m_Owner;
    auto& list = owner->m_Components;
    auto owned = std::find_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; });
    if (owned != list.end()) {
        auto keep = std::move(*owned);
        list.erase(owned);
        keep.reset();
    }
    Compact();
}

void Scene::DestroyNow(SceneObject* object) {
    SceneStamp::Bump();
    Handle<SceneObject> handle(object);
    // Callbacks first, for the whole subtree, children before parents; then free.
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        auto* o = stack.back();
        stack.pop_back();
        o->m_DestroyPending = true;
        order.push_back(o);
        for (auto& c : o->m_Children) stack.push_back(c.get());
    }
    std::vector<Handle<Component>> components;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (auto& c : (*it)->m_Components) components.emplace_back(c.get());
    for (auto& h : components) {
        Component* c = h.Get();
        if (!c || c->m_Destroyed) continue;
        c->m_Destroyed = true;
        c->m_DestroyPending = true;
        if (c->m_EnabledCalled) {
            c->m_EnabledCalled = false;
            Guard(*c, &Component::OnDisable);
        }
        if (c->m_Created) Guard(*c, &Component::OnDestroy);
        if (auto* tasks = m_Engine.FindService<TaskScheduler>()) tasks->StopOwner(c);
    }
    // At teardown the whole list goes at the end; skip the per-component search.
    for (auto& h : components) {
        Component* c = h.Get();
        if (!c || m_TearingDown) continue;
        Unlist(c);
    }
    m_NeedsCompact = true;
    SceneObject* live = handle.Get();
    if (!live) return;  // a callback destroyed it already
    std::unique_ptr<SceneObject> owned;
    if (live->m_Parent) {
        auto& siblings = live->m_Parent->m_Children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [live](auto& c) { return c.get() == live; });
        if (it != siblings.end()) {
            owned = std::move(*it);
            siblings.erase(it);
        }
    } else {
        owned = Release(live);
    }
    owned.reset();
    Compact();
}

void Scene::RunDestroyQueue() {
    // Destroys queued during this step wait for the next frame's end.
    auto objects = std::move(m_DestroyObjects);
    m_DestroyObjects.clear();
    auto components = std::move(m_DestroyComponents);
    m_DestroyComponents.clear();
    for (auto& h : components)
        if (auto* c = h.Get()) DestroyNow(c);
    for (auto& h : objects)
        if (auto* o = h.Get()) DestroyNow(o);
    Compact();
}

void Scene::StepFixed() { Walk<kFixed, &Component::OnFixedUpdate, Component::kFixedStep, true>(); }
void Scene::StepUpdate() { Walk<kUpdate, &Component::OnUpdate, Component::kUpdateStep, true>(); }
void Scene::StepLate() { Walk<kLate, &Component::OnLateUpdate, Component::kLateStep, false>(); }

constexpr size_t kPrefetchAhead = 8;

template <Scene::StepList which, void (Component::*callback)(), uint8_t stepBit, bool startFirst>
void Scene::Walk() {
    ++m_WalkDepth;
    std::vector<Component*>& list = m_Steppers[which];
    // Index walk over the count at the start: components created during the step wait a frame.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        // Components live apart on the heap: ask for a later one's line while this one runs.
        if (i + kPrefetchAhead < count) __builtin_prefetch(list[i + kPrefetchAhead]);
        Component* c = list[i];
        if (!c) continue;
        // One test for the usual case (started, enabled, not dying), without a branch per flag.
        const bool ready = c->m_Started & c->m_EnabledCalled & !c->m_DestroyPending;
        if (!ready) [[unlikely]] {
            if (c->m_DestroyPending || !c->m_EnabledCalled) continue;
            if constexpr (!startFirst) continue;
            c->m_Started = true;
            Guard(*c, &Component::OnStart);
            if (list[i] != c || !c->m_EnabledCalled) continue;
        }
        Step<callback>(*c);
        // Destroys inside a frame wait for its end and the list only grows during the walk,
        // so c and its slot are still the ones read above.
        if (c->m_NoSteps & stepBit) {
            list[i] = nullptr;  // the type has no such step: later frames skip it
            m_NeedsCompact = true;
        }
    }
    --m_WalkDepth;
    Compact();
}

void Scene::Unlist(Component* component) {
    for (auto& list : m_Steppers) {
        auto it = std::find(list.begin(), list.end(), component);
        if (it != list.end()) *it = nullptr;
    }
    m_NeedsCompact = true;
}

void Scene::Compact() {
    if (m_WalkDepth > 0 || !m_NeedsCompact || m_TearingDown) return;
    for (auto& list : m_Steppers) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    m_NeedsCompact = false;
}

}  // namespace Platform
