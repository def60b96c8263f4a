#include "tweens/CTweenHelper.h"

#include <utility>

#include "platform/loop/Log.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "ui/CUIText.h"

namespace Framework {
namespace {

using Platform::Ease;
using Platform::LoopMode;
using Platform::TweenHandle;

Ease EaseOf(int eType) { return Platform::EaseFromInt(eType); }

LoopMode LoopOf(int mode) {
    return mode == 1 ? LoopMode::PingPong : mode == 2 ? LoopMode::Incremental : LoopMode::Restart;
}

// One warning line: the member, and the object with what it lacks (or that it is missing).
void WarnMissing(const char* member, const CTweenHelper::ObjectRef& go, const char* what) {
    // Move on an object "Panel" without the component logs "CTweenHelper Move : 'Panel' has no
    // UiRect". With an empty reference, what is not used, which is why HasObject can pass "".
    Platform::Log::Warning(std::string("CTweenHelper ") + member + " : " +
                           (go ? "'" + go->Name() + "' has no " + what : std::string("the scene object is missing")));
}

// For members that animate the object's own transform and so need no particular component.
bool HasObject(const char* member, const CTweenHelper::ObjectRef& go) {
    if (!go) WarnMissing(member, go, "");
    return static_cast<bool>(go);
}

// The component of go that a member animates, or nullptr after the member's warning.
template <class T>
T* Need(const char* member, const CTweenHelper::ObjectRef& go, const char* what) {
    T* component = go ? go->FindComponent<T>() : nullptr;
    if (!component) WarnMissing(member, go, what);
    return component;
}

// Logs a failed script callback; a call through an ended environment has logged already.
void Report(const Platform::ScriptFunction& fn, const Platform::LuaResult& result) {
    if (!result && fn) Platform::Log::Error(result.Describe());
}

// What one callback of a member holds: the script function and its object, and, for members
// whose callback stops the tween, the helper and the tween.
struct CompletionRecord {
    // Held by value, because the callback runs long after the member that was given these
    // arguments has returned.
    CTweenHelper::Delegate luaFunc;
    CTweenHelper::ObjectRef go;
    std::weak_ptr<const CTweenHelper> helper;
    TweenHandle tw;

    void operator()() const {
        const Platform::ScriptFunction fn = luaFunc;  // the call may end this record's tween
        Report(fn, fn.Call(go));
        // The script function runs first and the kill follows. The function may have killed the
        // tween itself, hence the test. Under Stops::No, tw is an empty handle and there is
        // nothing to kill.
        if (tw.IsActive()) tw.Kill();
    }
};

// Changes the tween in place, so callers can ignore the returned reference.
TweenHandle& EaseDelay(TweenHandle& tw, int eType, float delay) { return tw.SetEase(EaseOf(eType)).SetDelay(delay); }

}  // namespace

// Attaches the completion callback. Without a script function nothing is attached, so Stops::Yes
// has no effect then either. The null test also lets a caller pass a handle for which no tween was
// made, as FadeLoop does.
void CTweenHelper::OnDone(Tweener& tw, const Delegate& luaFunc, const ObjectRef& go, Stops stops) {
    if (!luaFunc || tw.IsNull()) return;
    CompletionRecord record{luaFunc, go, {}, {}};
    if (stops == Stops::Yes) {
        // A weak reference, so a pending tween does not keep the helper alive.
        record.helper = weak_from_this();
        record.tw = tw;
    }
    tw.OnComplete(std::move(record));
}

// Animates the world position; LocalMove is the same with the position relative to the parent.
CTweenHelper::Tweener CTweenHelper::MoveXYZ(const ObjectRef& go, const Platform::Vec3& endValue, int eType,
                                            float duration, const Delegate& luaFunc, float delayTime, bool isFrom) {
    if (!HasObject("MoveXYZ", go)) return {};
    Tweener tw = Platform::TweenPosition(go, endValue, duration);
    EaseDelay(tw, eType, delayTime);
    // With isFrom, endValue is the side the tween starts from instead of its goal.
    if (isFrom) tw.From();
    OnDone(tw, luaFunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::LocalMove(const ObjectRef& go, const Platform::Vec3& endvalue, int etype,
                                              float duration, const Delegate& luaFunc, float delayTime, bool isFrom) {
    if (!HasObject("LocalMove", go)) return {};
    Tweener tw = Platform::TweenLocalPosition(go, endvalue, duration);
    EaseDelay(tw, etype, delayTime);
    if (isFrom) tw.From();
    OnDone(tw, luaFunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::LocalMoveLoop(const ObjectRef& go, const Platform::Vec3& endvalue, int etype,
                                                  float duration, int loopNum, const Delegate& luaFunc,
                                                  float delayTime, bool isFrom) {
    if (!HasObject("LocalMoveLoop", go)) return {};
    Tweener tw = Platform::TweenLocalPosition(go, endvalue, duration);
    EaseDelay(tw, etype, delayTime);
    if (isFrom) tw.From();
    tw.SetLoops(loopNum, LoopMode::PingPong);
    OnDone(tw, luaFunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::Move(const ObjectRef& go, const Platform::Vec2& endvalue, int etype,
                                         float duration, const Delegate& luafunc, float delayTime, bool isFrom) {
    auto* rect = Need<Platform::UiRect>("Move", go, "UiRect");
    if (!rect) return {};
    Tweener tw = Platform::TweenAnchorOffset(rect, endvalue, duration);
    EaseDelay(tw, etype, delayTime);
    if (isFrom) tw.From();
    OnDone(tw, luafunc, go, Stops::No);
    return tw;
}

void CTweenHelper::ScrollRectSlideTo(Platform::UiRect* rtContent, int direction, float position, float time,
                                     const Delegate& luaFunc) {
    if (!rtContent) {
        Platform::Log::Warning("CTweenHelper ScrollRectSlideTo : the content rectangle is missing");
        return;
    }
    Tweener tw = direction != 0 ? Platform::TweenAnchorOffsetX(rtContent, -position, time)
                                : Platform::TweenAnchorOffsetY(rtContent, position, time);
    tw.OnComplete([luaFunc] {
        if (luaFunc) Report(luaFunc, luaFunc.Call());
    });
}

// The callback kills the tween here, while RotateLoop leaves it alone.
CTweenHelper::Tweener CTweenHelper::Rotate(const ObjectRef& go, const Platform::Vec3& endValue, int eType,
                                           float duration, const Delegate& luaFunc, float delayTime) {
    if (!HasObject("Rotate", go)) return {};
    Tweener tw = Platform::TweenRotation(go, endValue, duration).SetAutoKill(true);
    EaseDelay(tw, eType, delayTime);
    OnDone(tw, luaFunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::RotateLoop(const ObjectRef& go, const Platform::Vec3& endValue, int eType,
                                               float duration, int loopNum, const Delegate& luaFunc,
                                               float delayTime) {
    if (!HasObject("RotateLoop", go)) return {};
    Tweener tw = Platform::TweenRotation(go, endValue, duration).SetAutoKill(true);
    EaseDelay(tw, eType, delayTime);
    tw.SetLoops(loopNum, LoopMode::PingPong);
    OnDone(tw, luaFunc, go, Stops::No);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::ScaleXYZ(const ObjectRef& go, const Platform::Vec3& endvalue, int etype,
                                             float duration, const Delegate& luafunc, float delayTime) {
    if (!HasObject("ScaleXYZ", go)) return {};
    Tweener tw = Platform::TweenLocalScale(go, endvalue, duration);
    EaseDelay(tw, etype, delayTime);
    OnDone(tw, luafunc, go, Stops::Yes);
    return tw;
}

// lType is read by LoopOf: 0 restarts, 1 goes back and forth, 2 builds on the previous loop's end.
CTweenHelper::Tweener CTweenHelper::ScaleXYZLoop(const ObjectRef& go, const Platform::Vec3& endvalue, int etype,
                                                 float duration, int loopNum, const Delegate& luafunc, int lType,
                                                 float delay) {
    if (!HasObject("ScaleXYZLoop", go)) return {};
    Tweener tw = Platform::TweenLocalScale(go, endvalue, duration);
    EaseDelay(tw, etype, delay);
    tw.SetLoops(loopNum, LoopOf(lType));
    OnDone(tw, luafunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::ScaleXY(const ObjectRef& go, const Platform::Vec2& endvalue, int etype,
                                            float duration, const Delegate& luafunc, float delayTime) {
    // The UiRect is only a condition: its pointer is dropped and the tween runs on the object's
    // local scale.
    if (!Need<Platform::UiRect>("ScaleXY", go, "UiRect")) return {};
    Tweener tw = Platform::TweenLocalScale(go, Platform::Vec3(endvalue, 0.0f), duration);
    EaseDelay(tw, etype, delayTime);
    OnDone(tw, luafunc, go, Stops::No);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::DOSizeDelta(const ObjectRef& go, const Platform::Vec2& endValue, int etype,
                                                float duration, const Delegate& luafunc) {
    auto* rect = Need<Platform::UiRect>("DOSizeDelta", go, "UiRect");
    if (!rect) return {};
    Tweener tw = Platform::TweenSizeOffset(rect, endValue, duration).SetEase(EaseOf(etype));
    OnDone(tw, luafunc, go, Stops::No);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::Fade(const ObjectRef& go, float to, float duration, const Delegate& luafunc,
                                         float delay) {
    Platform::Graphic* graphic = go ? go->FindComponent<Platform::Image>() : nullptr;
    if (!graphic && go) graphic = go->FindComponent<CUIText>();
    if (!graphic) {
        WarnMissing("Fade", go, "Image or CUIText");
        return {};
    }
    Tweener tw = Platform::TweenAlpha(graphic, to, duration).SetDelay(delay);
    OnDone(tw, luafunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::FadeLoop(const ObjectRef& go, float to, float duration, int loopNum,
                                             const Delegate& luafunc, int loopType, float delay) {
    Tweener tw;
    if (auto* image = go ? go->FindComponent<Platform::Image>() : nullptr) {
        tw = Platform::TweenAlpha(image, to, duration).SetDelay(delay);
        tw.SetLoops(loopNum, LoopOf(loopType));
    } else if (auto* text = Need<Platform::Text>("FadeLoop", go, "Image or Text")) {
        tw = Platform::TweenAlpha(text, to, duration).SetDelay(delay);
        tw.SetLoops(loopNum, LoopMode::PingPong);
    }
    OnDone(tw, luafunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::FadeGroup(const ObjectRef& go, float to, float duration, float delay,
                                              const Delegate& luafunc) {
    auto* group = Need<Platform::CanvasGroup>("FadeGroup", go, "CanvasGroup");
    if (!group) return {};
    Tweener tw = Platform::TweenAlpha(group, to, duration).SetDelay(delay);
    // Attached with or without a script function: it is the callback that ends the tween.
    tw.OnComplete([luafunc, go, tw] {
        // The same order as in CompletionRecord: report to the script first, then kill. OnDone
        // would not serve here, since it attaches nothing when luafunc is empty.
        if (luafunc) Report(luafunc, luafunc.Call(go));
        if (tw.IsActive()) tw.Kill();
    });
    return tw;
}

CTweenHelper::Tweener CTweenHelper::TweenColor(const ObjectRef& go, const Platform::Color& col, float duration,
                                               const Delegate& luafunc, float delay) {
    Platform::Graphic* graphic = go ? go->FindComponent<Platform::Image>() : nullptr;
    if (!graphic) graphic = Need<Platform::Text>("TweenColor", go, "Image or Text");
    if (!graphic) return {};
    Tweener tw = Platform::TweenColor(graphic, col, duration).SetDelay(delay);
    OnDone(tw, luafunc, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::TweenColorLoop(const ObjectRef& go, const Platform::Color& col, float duration,
                                                   int loopNum, const Delegate& luafunc, int lType, float delay) {
    Platform::Graphic* graphic = go ? go->FindComponent<Platform::Image>() : nullptr;
    if (!graphic) graphic = Need<Platform::Text>("TweenColorLoop", go, "Image or Text");
    if (!graphic) return {};
    Tweener tw = Platform::TweenColor(graphic, col, duration).SetDelay(delay);
    tw.SetLoops(loopNum, LoopOf(lType));
    OnDone(tw, luafunc, go, Stops::No);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::Typing(const char* member, const ObjectRef& go, const std::string& to,
                                           float duration, const Delegate& callBack, bool rich, bool warnIfMissing) {
    CUIText* text = go ? go->FindComponent<CUIText>() : nullptr;
    if (!text) {
        if (warnIfMissing) WarnMissing(member, go, "CUIText");
        return {};
    }
    Tweener tw = Platform::TweenText(text, to, duration, rich, Platform::ScrambleMode::Custom, " ");
    OnDone(tw, callBack, go, Stops::Yes);
    return tw;
}

CTweenHelper::Tweener CTweenHelper::Text(const ObjectRef& go, const std::string& to, float duration,
                                         const Delegate& callBack, bool rich) {
    return Typing("Text", go, to, duration, callBack, rich, true);
}

CTweenHelper::Tweener CTweenHelper::ChineseText(const ObjectRef& go, const std::string& to, float duration,
                                                const Delegate& callBack, bool rich) {
    // Differs from Text only in the last argument: a missing CUIText gives an empty handle without
    // a warning.
    return Typing("ChineseText", go, to, duration, callBack, rich, false);
}

// Animates a plain number with no scene object behind it. updateFunc is called on updates, not on
// completion, and receives the current value.
CTweenHelper::Tweener CTweenHelper::Number(float start, float final, float duration, const Delegate& updateFunc) {
    // The running value and the script function, shared by the getter, the setter and the update.
    struct NumberRecord {
        float start;
        Delegate updateFunc;
    };
    // Lives on the heap because the tween outlasts this call. Its start field changes as the tween
    // runs: for Number(0, 10, ...) the getter first gives 0, and once the setter has stored 4 the
    // update passes 4 to the script.
    auto record = std::make_shared<NumberRecord>(NumberRecord{start, updateFunc});
    Tweener tw = Platform::TweenFloat([record] { return record->start; }, [record](float x) { record->start = x; },
                                      final, duration);
    if (updateFunc)
        tw.OnUpdate([record] { Report(record->updateFunc, record->updateFunc.Call(record->start)); });
    return tw;
}

// Moves a Slider's value; the callback reports completion without killing the tween.
CTweenHelper::Tweener CTweenHelper::DoValue(const ObjectRef& go, float endValue, float duration,
                                            const Delegate& luafunc) {
    auto* slider = Need<Platform::Slider>("DoValue", go, "Slider");
    if (!slider) return {};
    Tweener tw = Platform::TweenValue(slider, endValue, duration);
    OnDone(tw, luafunc, go, Stops::No);
    return tw;
}

void CTweenHelper::Pause(const ObjectRef&) {}

// Takes no target and is not limited to tweens made by this helper.
void CTweenHelper::KillAll() { Platform::KillAllTweens(); }

void CTweenHelper::Kill(const Tweener& tw) {
    // Scripts may keep a handle past the end of its tween; the test turns a late Kill into a
    // no-op.
    if (tw.IsActive()) tw.Kill();
}

}  // namespace Framework
