#include "script/CDelayCallBack.h"

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"

namespace Framework {

void CDelayCallBack::AddDelayCallBack(const Platform::Handle<Platform::SceneObject>& go, float delay,
                                      const std::string& assetName, const Platform::ScriptFunction& lf,
                                      const Platform::ScriptTable& lt) {
    Platform::SceneObject& object = *go;  // a missing object is the caller's error
    CDelayCallBack* callback = object.FindComponent<CDelayCallBack>();
    if (!callback) callback = object.AddComponent<CDelayCallBack>();
    callback->m_Lt = lt;
    callback->m_LuaFunc = lf;
    callback->m_DelayTimer = delay;
    callback->m_AssetName = assetName;
    callback->m_ArmedFrame = Platform::Time::FrameCount();
}

void CDelayCallBack::OnUpdate() {
    if (!(m_DelayTimer > 0.0f)) return;
    if (m_ArmedFrame == Platform::Time::FrameCount()) return;
    m_DelayTimer -= Platform::Time::DeltaTime();
    if (m_DelayTimer > 0.0f) return;
    // Copies: the callback may schedule the next one on this object.
    Platform::ScriptFunction fn = m_LuaFunc;
    Platform::ScriptTable owner = m_Lt;
    std::string name = m_AssetName;
    Platform::Handle<Platform::SceneObject> self = ObjectHandle();
    bool live = static_cast<bool>(fn);  // a call through an ended environment logs by itself
    Platform::LuaResult r = owner ? fn.Call(owner, name, self) : fn.Call(name, self);
    if (!r && live) Platform::Log::Error(r.Describe());
}

}  // namespace Framework
