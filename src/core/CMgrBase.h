// Base of the managers that need engine callbacks. Each such manager is a component on its own
// child object of the persistent root "MgrRoot", made on first use by its Instance accessor:
//
//   static CEventMgr& Instance() { return NodeInstance<CEventMgr>(s_Instance, "CEventMgr"); }
//
// A manager whose node was destroyed tests as missing, so the next Instance() builds a new,
// uninitialised one. Engine::Reset() forgets m_Root and every slot filled through NodeInstance.
#pragma once

#include <string>
#include <string_view>

#include "platform/loop/Engine.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

class CMgrBase : public Platform::Component {
public:
    // "MgrRoot"; missing until the first manager node is created.
    static Platform::Handle<Platform::SceneObject> m_Root;

protected:
    // A new object `name` under "MgrRoot" (made and kept across scene loads when missing),
    // carrying a new T, which is returned.
    template <class T>
    static T* CreateNode(const std::string& name) {
        Platform::SceneObject& node = CreateNodeObject(name);
        return node.AddComponent<T>();
    }

    // The Instance accessor's body: the manager in `slot`, or a new node's when it is missing.
    template <class T>
    static T& NodeInstance(Platform::Handle<T>& slot, const std::string& name) {
        if (T* live = slot.Get()) return *live;
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            Platform::Engine::AddResetHook([&slot] { slot.Reset(); });
        }
        T* created = CreateNode<T>(name);
        slot = Platform::Handle<T>(created);
        return *created;
    }

private:
    static Platform::SceneObject& CreateNodeObject(const std::string& name);
};

}  // namespace Framework
