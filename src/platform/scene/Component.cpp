/*
 * Ties a component to its scene object: name, activity and the right to start tasks all depend on
 * m_Owner, which is null while detached. Enable changes reach the callbacks through the current
 * Scene, and tasks go to the current TaskScheduler with this component as their owner, which is
 * how StopAllTasks finds them.
 */
#include "platform/scene/Component.h"

#include <typeinfo>

#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

Component::Component(const Component& other) : EngineObject(other), m_Enabled(other.m_Enabled) {}

SceneObject& Component::Object() const {
    if (!m_Owner) throw MissingObjectError("component is not attached to a scene object");
    return *m_Owner;
}

Handle<SceneObject> Component::ObjectHandle() const { return Handle<SceneObject>(m_Owner); }

const std::string& Component::Name() const { return Object().Name(); }

bool Component::IsActiveAndEnabled() const {
    return m_Enabled && !m_Destroyed && m_Owner && m_Owner->IsActive();
}

void Component::SetEnabled(bool enabled) {
    if (m_Enabled == enabled) return;
    m_Enabled = enabled;
    SceneStamp::Bump();
    // On an inactive object only the flag changes. Below, m_EnabledCalled prevents a repeated
    // enable call, or a disable call with no enable before it.
    if (!m_Owner || m_Destroyed || !m_Owner->IsActive()) return;
    if (enabled && !m_EnabledCalled)
        Scene::Current().CallEnable(*this);
    else if (!enabled && m_EnabledCalled)
        Scene::Current().CallDisable(*this);
}

TaskId Component::StartTask(Task task) {
    if (m_Destroyed || !m_Owner || !m_Owner->IsActive()) {
        throw std::logic_error("a task can only start on a component of an active scene object (" +
                               (m_Owner ? m_Owner->Name() : std::string("detached")) + ")");
    }
    return TaskScheduler::Current().Start(std::move(task), this);
}

void Component::StopTask(TaskId id) { TaskScheduler::Current().Stop(id); }

void Component::StopAllTasks() { TaskScheduler::Current().StopOwner(this); }

// Gives the most derived type, but the text of name() varies between compilers.
std::string Component::TypeName() const { return typeid(*this).name(); }

}  // namespace Platform
