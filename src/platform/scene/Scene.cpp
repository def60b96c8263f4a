#include "platform/scene/Scene.h"

#include <algorithm>
#include <exception>

#include "platform/loop/Log.h"

namespace Platform {

Scene* Scene::s_Current = nullptr;

Scene::Scene(Engine& engine) : m_Engine(engine) {
    s_Current = this;
    engine.AddPhaseHook(FramePhase::FixedStep, [this] { StepFixed(); });
    engine.AddPhaseHook(FramePhase::Update, [this] { StepUpdate(); });
    engine.AddPhaseHook(FramePhase::LateUpdate, [this] { StepLate(); });
    engine.AddPhaseHook(FramePhase::Destroy, [this] { RunDestroyQueue(); });
}

Scene::~Scene() {
    // Engine reset: every object goes, kept ones too, with their destroy callbacks.
    while (!m_Roots.empty()) DestroyNow(m_Roots.back().get());
    if (s_Current == this) s_Current = nullptr;
}

// Kept at hand: every enable and disable asks for it. While the scene is torn down its objects'
// callbacks still reach it, not a fresh one.
Scene& Scene::Current() { return s_Current ? *s_Current : Engine::Current().Service<Scene>(); }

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

void Scene::Register(Component* component) { component->m_CreationOrder = m_NextCreationOrder++; }

void Scene::CallEnable(Component& component) {
    component.m_EnabledCalled = true;
    Relist(component);
    Guard(component, &Component::OnEnable);
}

void Scene::CallDisable(Component& component) {
    component.m_EnabledCalled = false;
    Relist(component);
    Guard(component, &Component::OnDisable);
}

void Scene::Relist(Component& component) {
    static_assert(Component::kFixedStep == 1u << kFixed && Component::kUpdateStep == 1u << kUpdate &&
                  Component::kLateStep == 1u << kLate);
    const bool ready = component.m_EnabledCalled && !component.m_DestroyPending;
    if (ready == component.m_Listed) return;
    component.m_Listed = ready;
    for (int step = 0; step < kSteps; ++step) {
        const uint8_t bit = static_cast<uint8_t>(1u << step);
        if (component.m_NoSteps & bit) continue;  // left that list for good
        if (ready) {
            const bool check = !component.m_Started || !(component.m_HasSteps & bit);
            m_Steppers[step].Add(&component, component.m_CreationOrder, check);
        } else {
            m_Steppers[step].Remove(component.m_CreationOrder);
        }
    }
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
    Relist(*component);
    m_DestroyComponents.emplace_back(component);
}

void Scene::DestroyNow(Component* component) {
    SceneStamp::Bump();
    if (component->m_Destroyed) return;
    component->m_Destroyed = true;
    component->m_DestroyPending = true;
    Relist(*component);
    if (component->m_EnabledCalled) CallDisable(*component);
    if (component->m_Created) Guard(*component, &Component::OnDestroy);
    if (auto* tasks = m_Engine.FindService<TaskScheduler>()) tasks->StopOwner(component);
    SceneObject* owner = component->m_Owner;
    auto& list = owner->m_Components;
    auto owned = std::find_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; });
    if (owned != list.end()) {
        auto keep = std::move(*owned);
        list.erase(owned);
        keep.reset();
    }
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
        Relist(*c);
        if (c->m_EnabledCalled) CallDisable(*c);
        if (c->m_Created) Guard(*c, &Component::OnDestroy);
        if (auto* tasks = m_Engine.FindService<TaskScheduler>()) tasks->StopOwner(c);
    }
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
}

void Scene::StepFixed() { Walk<kFixed, &Component::OnFixedUpdate, true>(); }
void Scene::StepUpdate() { Walk<kUpdate, &Component::OnUpdate, true>(); }
void Scene::StepLate() { Walk<kLate, &Component::OnLateUpdate, false>(); }

// Far enough ahead to cover a miss to the shared cache when components spill out of the
// core's own (measured with components that span two cache lines each: eight ahead made such a
// frame about a sixth slower).
constexpr size_t kPrefetchAhead = 16;

template <Scene::StepIndex which, void (Component::*callback)(), bool startFirst>
void Scene::Walk() {
    StepList& list = m_Steppers[which];
    StepList::Walk walk(list, m_NextCreationOrder);
    // The step may change the list: its entries, its length and the walk's place are read anew
    // after every call.
    for (; walk.at < walk.end; ++walk.at) {
        const uintptr_t entry = list.At(walk.at);
        if (entry & StepList::kCheck) [[unlikely]] {
            StepMarked<which, callback, startFirst>(walk, entry);
            continue;
        }
        // Components live apart on the heap: ask for a later one's line while this one runs.
        if (walk.at + kPrefetchAhead < walk.end)
            __builtin_prefetch(reinterpret_cast<const void*>(list.At(walk.at + kPrefetchAhead)));
        Step<callback>(*reinterpret_cast<Component*>(entry));
    }
}

template <Scene::StepIndex which, void (Component::*callback)(), bool startFirst>
void Scene::StepMarked(StepList::Walk& walk, uintptr_t entry) {
    if (entry == StepList::kVacant) return;
    StepList& list = m_Steppers[which];
    auto* c = reinterpret_cast<Component*>(entry & ~StepList::kCheck);
    if (!c->m_Started) {
        if constexpr (!startFirst) return;  // the after-all step waits for the start
        c->m_Started = true;
        Handle<Component> alive(c);
        Guard(*c, &Component::OnStart);
        // What the start changed is seen before the step; a destroy it asked for still lets
        // this one step run.
        if (!alive || !c->m_EnabledCalled) return;
    }
    Step<callback>(*c);
    if (!list.Holds(walk.at, c)) return;  // taken out by its own step, perhaps freed
    const uint8_t bit = static_cast<uint8_t>(1u << which);
    if (c->m_NoSteps & bit) {
        list.Vacate(walk.at);  // the type has no such step: later frames skip it
    } else {
        c->m_HasSteps |= bit;
        list.ClearCheck(walk.at);
    }
}

}  // namespace Platform
