/*
 * Keeps a tree in which the Scene owns the top objects and each parent owns its children, while
 * m_Parent is a plain pointer back up. Create, SetParent and Clone hand ownership between these
 * places. SetSwitchedOn and SetParent compare IsActive before and after their change, and only a
 * difference sends PropagateActivation down the subtree to run the components' create, enable and
 * disable callbacks. Such callbacks may change the tree themselves, so the walks hold handles and
 * look again after a call. Re-parenting, reordering, switching and the placement setters also
 * report to SceneStamp, which tells caches what to refresh.
 */
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <atomic>

#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"

namespace Platform {
namespace {
// Taken with a post-increment in the constructor, so the first object gets 1 and a clone gets a
// fresh id instead of its original's.
std::atomic<int32_t> g_NextInstanceId{1};

// Divides axis by axis for a scale kept across a parent change. A world scale of 6 under a parent
// scale of 2 gives 3; under a parent scale of 0 the 6 is kept, which avoids an infinite or NaN
// scale.
Vec3 SafeDivide(const Vec3& a, const Vec3& b) {
    auto div = [](float x, float y) { return y == 0.0f ? x : x / y; };
    return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}
}  // namespace

SceneObject::SceneObject(std::string name) : m_Name(std::move(name)), m_InstanceId(g_NextInstanceId++) {}

// Members die in reverse order of declaration, so components still held here go before the
// children.
SceneObject::~SceneObject() = default;

Handle<SceneObject> SceneObject::Create(std::string name) {
    // The constructor is private, so make_unique cannot reach it. The raw pointer is taken before
    // the move, which leaves this unique_ptr empty.
    std::unique_ptr<SceneObject> object(new SceneObject(std::move(name)));
    SceneObject* raw = object.get();
    Scene::Current().Adopt(std::move(object));
    return Handle<SceneObject>(raw);
}

void SceneObject::Destroy(const Handle<SceneObject>& object) {
    // A handle whose object is already gone yields null here, so destroying twice does nothing.
    if (auto* o = object.Get()) Scene::Current().QueueDestroy(o);
}

void SceneObject::DestroyImmediate(const Handle<SceneObject>& object) {
    if (auto* o = object.Get()) Scene::Current().DestroyNow(o);
}

void SceneObject::DestroyComponent(Component* component) {
    if (component && !component->m_Destroyed) Scene::Current().QueueDestroy(component);
}

// The mark sits on the top object only. IsKeptAcrossSceneLoads reads it from there, so everything
// below shares it, and SetParent clears it once the object goes under a parent.
void SceneObject::KeepAcrossSceneLoads(const Handle<SceneObject>& object) {
    SceneObject* o = object.Get();
    if (!o) return;
    if (o->m_Parent) {
        Log::Warning("KeepAcrossSceneLoads only works for top-level objects; detaching " + o->m_Name);
        o->SetParent(nullptr, true);
    }
    o->m_KeepAcrossLoads = true;
}

bool SceneObject::IsKeptAcrossSceneLoads() const {
    const SceneObject* o = this;
    while (o->m_Parent) o = o->m_Parent;
    return o->m_KeepAcrossLoads;
}

// For "Root/Child/Leaf" the head is "Root" and FindChild gets "Child/Leaf". When a top object of
// that name lacks the rest of the path, the search goes on to the next one with the same name.
// Objects waiting to be destroyed are passed over.
Handle<SceneObject> SceneObject::Find(std::string_view nameOrPath) {
    auto slash = nameOrPath.find('/');
    auto head = nameOrPath.substr(0, slash);
    for (auto& root : Scene::Current().Roots()) {
        if (root->m_DestroyPending || root->m_Name != head) continue;
        if (slash == std::string_view::npos) return Handle<SceneObject>(root.get());
        if (auto found = root->FindChild(nameOrPath.substr(slash + 1))) return found;
    }
    return nullptr;
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->m_Parent) o = o->m_Parent;
    return o;
}

// Worked out by walking up at each call rather than stored, so a switch changed higher up counts
// at once, even in the middle of an activation walk.
bool SceneObject::IsActive() const {
    for (const SceneObject* o = this; o; o = o->m_Parent)
        if (!o->m_SwitchedOn) return false;
    return true;
}

void SceneObject::SetSwitchedOn(bool on) {
    if (m_SwitchedOn == on) return;
    SceneStamp::Bump();
    const bool wasActive = IsActive();
    m_SwitchedOn = on;
    const bool isActive = IsActive();
    // Under a parent that is off, both values are false: the switch is remembered but no callback
    // runs until the parent comes on.
    if (wasActive != isActive) PropagateActivation(isActive);
}

namespace {

// The snapshots of every level of an activation walk, one stack for each kind, so a walk
// allocates nothing once the stacks have grown. A level pushes its snapshot, walks it by index
// (deeper levels push above it and pop back) and pops it on the way out.
template <class T>
struct SnapshotStack {
    std::vector<Handle<T>> items;
};
template <class T>
std::vector<Handle<T>>& Snapshots() {
    // A static in a function template exists once per type, so components and objects get separate
    // stacks.
    static SnapshotStack<T> stack;  // main thread only, like the scene
    return stack.items;
}
// If a level pushes 2 children, its base is 0. The first child then starts at base 2, may push 3
// more up to index 4, and its destructor cuts the stack back to 2, on an early return as well.
template <class T>
struct SnapshotLevel {
    std::vector<Handle<T>>& stack = Snapshots<T>();
    // Must stay declared after stack, since members are initialised in that order and this one
    // reads it.
    const size_t base = stack.size();
    ~SnapshotLevel() { stack.resize(base); }
};

}  // namespace

// Runs the callbacks of this object's components first, then goes down into the children that are
// switched on. The switch or parent must already be changed when this is called, because each step
// compares IsActive with becameActive.
void SceneObject::PropagateActivation(bool becameActive) {
    Handle<SceneObject> self(this);
    Scene& scene = Scene::Current();
    // Snapshot: callbacks may add components or children; those handle themselves.
    {
        SnapshotLevel<Component> components;
        for (auto& c : m_Components) components.stack.emplace_back(c.get());
        const size_t end = components.stack.size();
        for (size_t i = components.base; i < end; ++i) {
            // Copied, not referenced: a callback may start another walk that pushes onto the same
            // stack and reallocates it.
            const Handle<Component> h = components.stack[i];
            Component* c = h.Get();
            if (!c || c->m_Destroyed) continue;
            if (!self || IsActive() != becameActive) return;  // a callback changed it back
            if (becameActive) {
                // OnCreate runs once in a component's life, at its first activation; later
                // activations go straight to the enable step.
                if (!c->m_Created) {
                    c->m_Created = true;
                    Scene::Guard(*c, &Component::OnCreate);
                }
                // Checked again because OnCreate may have destroyed or disabled the component, or
                // already caused its enable call.
                if (c->m_Enabled && !c->m_EnabledCalled && h.Get() && !c->m_Destroyed) scene.CallEnable(*c);
            } else {
                // Only a component that had its enable call gets the matching disable call, but
                // tasks are stopped for disabled components too.
                if (c->m_EnabledCalled) scene.CallDisable(*c);
                if (auto* tasks = Engine::Current().FindService<TaskScheduler>()) tasks->StopOwner(c);
            }
        }
    }
    // A callback may have destroyed this object, and m_Children must not be touched then.
    if (!self) return;
    SnapshotLevel<SceneObject> children;
    for (auto& c : m_Children) children.stack.emplace_back(c.get());
    const size_t end = children.stack.size();
    for (size_t i = children.base; i < end; ++i) {
        SceneObject* child = children.stack[i].Get();
        // A callback for an earlier child may have destroyed, switched off or moved this one. A
        // child that is switched off stays inactive either way, so its subtree needs no visit.
        if (child && child->m_SwitchedOn && child->m_Parent == this) child->PropagateActivation(becameActive);
    }
}

// On an inactive object the component is only stored and registered; PropagateActivation creates
// it later. Scene data and Clone depend on that delay to finish settings and references before
// OnCreate.
void SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    SceneStamp::Bump();
    SceneStamp::Touch(*this, SceneStamp::Change::Resized);  // a UI rectangle may have come
    raw->m_Owner = this;
    m_Components.push_back(std::move(component));
    Scene::Current().Register(raw);
    if (!IsActive()) return;
    Handle<Component> h(raw);
    raw->m_Created = true;
    Scene::Guard(*raw, &Component::OnCreate);
    // OnCreate may have destroyed the component or its owner, so the handle is tested before raw
    // is read.
    if (h.Get() && raw->m_Enabled && !raw->m_EnabledCalled && !raw->m_Destroyed && IsActive())
        Scene::Current().CallEnable(*raw);
}

// ---- hierarchy ----

Handle<SceneObject> SceneObject::Parent() const { return Handle<SceneObject>(m_Parent); }

Handle<SceneObject> SceneObject::Child(size_t index) const {
    return index < m_Children.size() ? Handle<SceneObject>(m_Children[index].get()) : nullptr;
}

std::vector<Handle<SceneObject>> SceneObject::Children() const {
    std::vector<Handle<SceneObject>> out;
    for (auto& c : m_Children) out.emplace_back(c.get());
    return out;
}

// Goes down one name at a time and takes the first match at each level without backtracking: with
// two children named "a", "a/b" looks only in the first. An empty path gives null, never this
// object.
Handle<SceneObject> SceneObject::FindChild(std::string_view nameOrPath) const {
    const SceneObject* node = this;
    while (!nameOrPath.empty()) {
        auto slash = nameOrPath.find('/');
        auto head = nameOrPath.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto& c : node->m_Children)
            if (!c->m_DestroyPending && c->m_Name == head) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        node = next;
        if (slash == std::string_view::npos) break;
        nameOrPath = nameOrPath.substr(slash + 1);
    }
    return node == this ? nullptr : Handle<SceneObject>(const_cast<SceneObject*>(node));
}

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = m_Parent; o; o = o->m_Parent)
        if (o == &ancestor) return true;
    return false;
}

int SceneObject::SiblingIndex() const {
    if (!m_Parent) {
        auto& roots = Scene::Current().Roots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i].get() == this) return static_cast<int>(i);
        return 0;
    }
    for (size_t i = 0; i < m_Parent->m_Children.size(); ++i)
        if (m_Parent->m_Children[i].get() == this) return static_cast<int>(i);
    return 0;
}

// Does nothing for top objects, whose order the Scene holds.
void SceneObject::SetSiblingIndex(int index) {
    if (!m_Parent) return;
    SceneStamp::Bump();
    auto& siblings = m_Parent->m_Children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    if (it == siblings.end()) return;
    auto owned = std::move(*it);
    siblings.erase(it);
    // The limit is the size after removal. Moving A to 2 in A, B, C leaves B, C and then inserts
    // at the end, giving B, C, A; a larger index ends up in the same place.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, std::move(owned));
}

void SceneObject::SetAsLastSibling() {
    if (m_Parent) SetSiblingIndex(static_cast<int>(m_Parent->m_Children.size()));
}

// The order matters: refuse cycles before anything changes, read the world placement while the old
// parent still applies, move ownership, restore the placement, and run activation callbacks last
// so they see the finished tree.
void SceneObject::SetParent(const Handle<SceneObject>& parentHandle, bool keepWorld) {
    SceneObject* parent = parentHandle.Get();
    if (parent == m_Parent) return;
    if (parent == this || (parent && parent->IsChildOf(*this))) {
        throw std::logic_error("cannot parent " + m_Name + " under itself or its own child");
    }
    const Vec3 worldPos = Position();
    const Quat worldRot = Rotation();
    const Vec3 worldScale = LossyScale();
    const bool wasActive = IsActive();

    // Holds the object between its two owners; without it, erasing the old slot would delete this
    // object.
    std::unique_ptr<SceneObject> owned;
    if (m_Parent) {
        auto& siblings = m_Parent->m_Children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
        owned = std::move(*it);
        siblings.erase(it);
    } else {
        owned = Scene::Current().Release(this);
    }
    m_Parent = parent;
    if (parent) {
        m_KeepAcrossLoads = false;  // only top-level objects carry the mark
        parent->m_Children.push_back(std::move(owned));
    } else {
        Scene::Current().Adopt(std::move(owned));
    }
    // The setters convert through m_Parent, so they must run after it points to the new parent.
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        m_LocalScale = parent ? SafeDivide(worldScale, parent->LossyScale()) : worldScale;
    }
    SceneStamp::Bump();
    SceneStamp::Touch(*this, SceneStamp::Change::Resized);  // the rectangles below follow a new parent
    const bool isActive = IsActive();
    if (wasActive != isActive) PropagateActivation(isActive);
}

// ---- transform ----

Mat4 SceneObject::LocalToWorld() const {
    // Read right to left, a point is scaled, then rotated, then moved, and after that passes
    // through each parent in turn up to the top.
    Mat4 local = glm::translate(Mat4(1.0f), m_LocalPosition) * glm::mat4_cast(m_LocalRotation) *
                 glm::scale(Mat4(1.0f), m_LocalScale);
    return m_Parent ? m_Parent->LocalToWorld() * local : local;
}

Mat4 SceneObject::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 SceneObject::Position() const {
    if (!m_Parent) return m_LocalPosition;
    return Vec3(m_Parent->LocalToWorld() * Vec4(m_LocalPosition, 1.0f));
}

void SceneObject::SetPosition(const Vec3& world) {
    // The parent's inverse is used, not this object's own, because a local position is expressed
    // in the parent's space.
    m_LocalPosition = m_Parent ? Vec3(m_Parent->WorldToLocal() * Vec4(world, 1.0f)) : world;
    SceneStamp::Touch(*this, SceneStamp::Change::Moved);
}

Quat SceneObject::Rotation() const {
    return m_Parent ? glm::normalize(m_Parent->Rotation() * m_LocalRotation) : m_LocalRotation;
}

void SceneObject::SetRotation(const Quat& world) {
    // World rotation is parent times local, so the local part is the parent's inverse times world.
    // Normalizing keeps rounding errors from building up.
    m_LocalRotation = m_Parent ? glm::normalize(glm::inverse(m_Parent->Rotation()) * world) : glm::normalize(world);
    SceneStamp::Touch(*this, SceneStamp::Change::Moved);
}

// Multiplies axis by axis and ignores rotations between levels: a parent at (2,2,2) and a local
// (3,1,1) give (6,2,2).
Vec3 SceneObject::LossyScale() const { return m_Parent ? m_Parent->LossyScale() * m_LocalScale : m_LocalScale; }

Vec3 SceneObject::TransformPoint(const Vec3& local) const { return Vec3(LocalToWorld() * Vec4(local, 1.0f)); }

Vec3 SceneObject::InverseTransformPoint(const Vec3& world) const {
    return Vec3(WorldToLocal() * Vec4(world, 1.0f));
}

// ---- cloning ----

Handle<SceneObject> SceneObject::Clone(const Handle<SceneObject>& originalHandle,
                                             const Handle<SceneObject>& parent) {
    const SceneObject* original = originalHandle.Get();
    if (!original) throw MissingObjectError("cannot clone a destroyed or missing scene object");

    CloneMap map;
    // Build the object tree first (inactive at the top, so nothing runs yet).
    struct Pending {
        const SceneObject* from;
        SceneObject* to;
    };
    std::vector<Pending> pending;
    Handle<SceneObject> top = Create(original->m_Name);
    SceneObject* topObj = top.Get();
    topObj->m_SwitchedOn = false;
    topObj->m_LocalPosition = original->m_LocalPosition;
    topObj->m_LocalRotation = original->m_LocalRotation;
    topObj->m_LocalScale = original->m_LocalScale;
    // With no parent to supply the rest of the placement, the clone takes the original's world
    // values as its local ones.
    if (!parent) {
        topObj->SetPosition(original->Position());
        topObj->SetRotation(original->Rotation());
        topObj->m_LocalScale = original->LossyScale();
    }
    map.AddObject(original, topObj);
    pending.push_back({original, topObj});
    // Breadth first over a list that grows inside the loop, hence the index and the copied pair:
    // push_back may move the elements.
    for (size_t i = 0; i < pending.size(); ++i) {
        auto [from, to] = pending[i];
        for (auto& child : from->m_Children) {
            if (child->m_DestroyPending) continue;
            std::unique_ptr<SceneObject> copy(new SceneObject(child->m_Name));
            // A child keeps its own switch, yet stays inactive for now because the top is off.
            copy->m_SwitchedOn = child->m_SwitchedOn;
            copy->m_LocalPosition = child->m_LocalPosition;
            copy->m_LocalRotation = child->m_LocalRotation;
            copy->m_LocalScale = child->m_LocalScale;
            copy->m_Parent = to;
            SceneObject* raw = copy.get();
            to->m_Children.push_back(std::move(copy));
            map.AddObject(child.get(), raw);
            pending.push_back({child.get(), raw});
        }
    }
    // Then the components, in the original's order, object by object.
    std::vector<Component*> copies;
    for (auto [from, to] : pending) {
        for (auto& c : from->m_Components) {
            if (c->m_DestroyPending) continue;
            std::unique_ptr<Component> copy = ComponentRegistry::CloneComponent(*c);
            // A component that cannot be cloned is left out of the map as well, so handles
            // remapped through it still point to the original.
            if (!copy) {
                Log::Warning("cannot clone component " + c->TypeName() + " of " + from->m_Name);
                continue;
            }
            Component* raw = copy.get();
            to->AttachComponent(std::move(copy));
            map.AddComponent(c.get(), raw);
            copies.push_back(raw);
        }
    }
    // Waits until all copies exist, as a component may refer to one attached later, and comes
    // before the switch-on so that OnCreate sees references into the clone.
    for (Component* c : copies) c->RemapReferences(map);
    if (parent) topObj->SetParent(parent, false);
    if (original->m_SwitchedOn) topObj->SetSwitchedOn(true);
    return top;
}

// ---- CloneMap ----

namespace {
// Packs both halves of a handle id into one number: index 2 with generation 5 becomes
// 0x0000000200000005. A reused index with another generation is a different key.
uint64_t Key(HandleId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; }
}  // namespace

// An object outside the cloned subtree has no entry and comes back unchanged, so outside
// references stay as they were.
Handle<SceneObject> CloneMap::Map(const Handle<SceneObject>& original) const {
    auto it = m_Objects.find(Key(original.Id()));
    return it == m_Objects.end() ? original : Handle<SceneObject>(it->second);
}

Component* CloneMap::MapComponent(const Component* original) const {
    if (!original) return nullptr;
    auto it = m_Components.find(Key(original->GetHandleId()));
    // Null means "no clone", and the Map template for components then falls back to the original
    // handle.
    return it == m_Components.end() ? nullptr : it->second;
}

void CloneMap::AddObject(const SceneObject* original, SceneObject* clone) {
    m_Objects[Key(original->GetHandleId())] = clone;
}

void CloneMap::AddComponent(const Component* original, Component* clone) {
    m_Components[Key(original->GetHandleId())] = clone;
}

}  // namespace Platform
