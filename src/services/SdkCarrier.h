// What every SDK bridge with a carrier object shares: the script receiver pair its results go
// to, and the carrier, a scene object named Self::kObjectName that survives scene loads and holds
// the bridge's component. Register stores the pair (every call replaces it) and makes the object
// only while none exists. The first Register hooks an engine reset that clears all three fields
// and then runs clearMore, so the next engine starts unregistered.
#pragma once

#include "platform/loop/Engine.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

template <class Self>
class SdkCarrier {
public:
    static inline Platform::ScriptTable m_LuaTable;
    static inline Platform::ScriptFunction m_LuaFunc;
    static inline Platform::Handle<Platform::SceneObject> m_Go;

protected:
    // True when this call made the carrier object (it has no component yet).
    static bool Register(const Platform::ScriptTable& lt, const Platform::ScriptFunction& func,
                         void (*clearMore)() = nullptr) {
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            Platform::Engine::AddResetHook([clearMore] {
                m_LuaTable.Reset();
                m_LuaFunc.Reset();
                m_Go = nullptr;
                if (clearMore) clearMore();
            });
        }
        m_LuaTable = lt;
        m_LuaFunc = func;
        if (m_Go) return false;
        m_Go = Platform::SceneObject::Create(Self::kObjectName);
        Platform::SceneObject::KeepAcrossSceneLoads(m_Go);
        return true;
    }
};

}  // namespace Framework
