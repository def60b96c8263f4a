// Script view of the combination animation, reached on the component of a page's object:
//   page:FindComponent('CCombinationAnimation'):SetLuaTable(self)
#include "actions/animationkit/CCombinationAnimation.h"
#include "platform/lua/LuaBind.h"

QUON_LUA_EXPOSURE(AnimationKit) {
    using Framework::AnimationKit::CCombinationAnimation;
    b.Class<CCombinationAnimation>("CCombinationAnimation")
        .Base<Platform::Component>()
        .Method("SetLuaTable", &CCombinationAnimation::SetLuaTable)
        .Method("ExecuteAnimation", &CCombinationAnimation::ExecuteAnimation)
        .Property("isAuto", &CCombinationAnimation::isAuto);
}
