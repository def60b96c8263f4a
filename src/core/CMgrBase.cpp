/*
 * Gives each manager a scene object under one shared root, which is built on the first request and
 * built again if it has gone.
 */
#include "core/CMgrBase.h"

namespace Framework {

Platform::Handle<Platform::SceneObject> CMgrBase::m_Root;

Platform::SceneObject& CMgrBase::CreateNodeObject(const std::string& name) {
    if (!m_Root) {
        static bool hooked = false;
        if (!hooked) {
            // The flag outlives the root, so rebuilding the root never adds a second hook.
            hooked = true;
            Platform::Engine::AddResetHook([] { m_Root.Reset(); });
        }
        m_Root = Platform::SceneObject::Create("MgrRoot");
        Platform::SceneObject::KeepAcrossSceneLoads(m_Root);
    }
    auto node = Platform::SceneObject::Create(name);
    node->SetParent(m_Root);
    return *node;
}

}  // namespace Framework
