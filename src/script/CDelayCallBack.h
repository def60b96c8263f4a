// Calls a script function once after a delay, counted down in frame time. One per scene
// object; a second AddDelayCallBack replaces a pending callback and restarts the countdown.
// The countdown starts with the frame after the call, whether the component is new (it takes
// its first step next frame) or reused (its step in the arming frame is skipped), so the
// callback fires in the same frame either way.
#pragma once

#include <string>

#include "platform/lua/ScriptRef.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

class CDelayCallBack : public Platform::Component {
public:
    static void AddDelayCallBack(const Platform::Handle<Platform::SceneObject>& go, float delay,
                                 const std::string& assetName, const Platform::ScriptFunction& lf,
                                 const Platform::ScriptTable& lt);

    Platform::ScriptTable m_Lt;
    Platform::ScriptFunction m_LuaFunc;
    float m_DelayTimer = 0.0f;
    std::string m_AssetName;

protected:
    int m_ArmedFrame = -1;  // the frame of the last AddDelayCallBack: its step does not count

    void OnUpdate() override;
};

}  // namespace Framework
