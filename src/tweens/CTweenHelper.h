// The scripts' one-call tweens: every member builds one tween on the tween engine, applies ease,
// start delay and from (in that order, as its column says), then loops, attaches the script
// callback and returns the handle, so the script can stop it with Kill.
//
// Callbacks: a member's completion record owns the script function and the target; members
// whose callback stops the tween call the script first and kill the tween afterwards, so a
// script that starts a new animation from its callback keeps it. A killed tween never calls
// back. A member that needs a component (image, text, CUIText, canvas group, slider, UI
// rectangle) the object lacks starts nothing, returns a null handle and logs one warning naming
// the member and the object; ChineseText alone returns null silently, as its contract says.
//
// Eases and loop modes arrive as the integers scripts pass: an unknown ease is the engine's
// default, a loop mode outside 0..2 is restart.
#pragma once

#include <memory>
#include <string>

#include "platform/lua/ScriptRef.h"
#include "platform/scene/Math.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/TweenHandle.h"

namespace Platform {
class UiRect;
}

namespace Framework {

class CTweenHelper : public std::enable_shared_from_this<CTweenHelper> {
public:
    using ObjectRef = Platform::Handle<Platform::SceneObject>;  // the scene object a member animates
    using Delegate = Platform::ScriptFunction;  // null: nobody is told
    using Tweener = Platform::TweenHandle;

    Tweener MoveXYZ(const ObjectRef& go, const Platform::Vec3& endValue, int eType, float duration,
                    const Delegate& luaFunc, float delayTime, bool isFrom);
    Tweener LocalMove(const ObjectRef& go, const Platform::Vec3& endvalue, int etype, float duration,
                      const Delegate& luaFunc, float delayTime, bool isFrom);
    Tweener LocalMoveLoop(const ObjectRef& go, const Platform::Vec3& endvalue, int etype, float duration, int loopNum,
                          const Delegate& luaFunc, float delayTime, bool isFrom);
    Tweener Move(const ObjectRef& go, const Platform::Vec2& endvalue, int etype, float duration,
                 const Delegate& luafunc, float delayTime, bool isFrom);
    // Content slides on X to -position when direction is not 0, else on Y to +position.
    void ScrollRectSlideTo(Platform::UiRect* rtContent, int direction, float position, float time,
                           const Delegate& luaFunc);
    Tweener Rotate(const ObjectRef& go, const Platform::Vec3& endValue, int eType, float duration,
                   const Delegate& luaFunc, float delayTime);
    Tweener RotateLoop(const ObjectRef& go, const Platform::Vec3& endValue, int eType, float duration, int loopNum,
                       const Delegate& luaFunc, float delayTime);
    Tweener ScaleXYZ(const ObjectRef& go, const Platform::Vec3& endvalue, int etype, float duration,
                     const Delegate& luafunc, float delayTime);
    Tweener ScaleXYZLoop(const ObjectRef& go, const Platform::Vec3& endvalue, int etype, float duration, int loopNum,
                         const Delegate& luafunc, int lType, float delay);
    // To (x, y, 0): the Z scale goes to 0.
    Tweener ScaleXY(const ObjectRef& go, const Platform::Vec2& endvalue, int etype, float duration,
                    const Delegate& luafunc, float delayTime);
    Tweener DOSizeDelta(const ObjectRef& go, const Platform::Vec2& endValue, int etype, float duration,
                        const Delegate& luafunc);
    Tweener Fade(const ObjectRef& go, float to, float duration, const Delegate& luafunc, float delay);
    // A text always ping-pongs, whatever loopType says.
    Tweener FadeLoop(const ObjectRef& go, float to, float duration, int loopNum, const Delegate& luafunc,
                     int loopType, float delay);
    Tweener FadeGroup(const ObjectRef& go, float to, float duration, float delay, const Delegate& luafunc);
    Tweener TweenColor(const ObjectRef& go, const Platform::Color& col, float duration, const Delegate& luafunc,
                       float delay);
    Tweener TweenColorLoop(const ObjectRef& go, const Platform::Color& col, float duration, int loopNum,
                           const Delegate& luafunc, int lType, float delay);
    // Types `to` into the object's CUIText; characters not yet reached show as spaces.
    Tweener Text(const ObjectRef& go, const std::string& to, float duration, const Delegate& callBack, bool rich);
    Tweener ChineseText(const ObjectRef& go, const std::string& to, float duration, const Delegate& callBack,
                        bool rich);
    // updateFunc(value) on every update of the tween, the last one included; nothing marks the end.
    Tweener Number(float start, float final, float duration, const Delegate& updateFunc);
    Tweener DoValue(const ObjectRef& go, float endValue, float duration, const Delegate& luafunc);
    void Pause(const ObjectRef& go);
    // Every running tween of the app, not only the helper's.
    void KillAll();
    void Kill(const Tweener& tw);

private:
    enum class Stops : bool { No, Yes };
    Tweener Typing(const char* member, const ObjectRef& go, const std::string& to, float duration,
                   const Delegate& callBack, bool rich, bool warnIfMissing);
    // The completion callback luaFunc(go), when luaFunc is given.
    void OnDone(Tweener& tw, const Delegate& luaFunc, const ObjectRef& go, Stops stops);
};

}  // namespace Framework
