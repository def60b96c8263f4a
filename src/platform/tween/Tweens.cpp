/*
 * Turns typed end values into tweens: the functions with a target pack theirs into a Vec4 and go
 * through one helper, which hands the current engine the property, the target's id and the end
 * value. Text and plain-float tweens carry strings or callbacks, so they have creation calls of
 * their own. Nothing is animated here; values change later, in the engine's step.
 */
#include "platform/tween/Tweens.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace Platform {
namespace {

TweenHandle Start(TweenProperty property, const EngineObject* target, const Vec4& to, float duration) {
    // Tested before Current(), which creates the engine on first use, so a missing target creates
    // neither.
    if (!target) return {};
    // An id, not the pointer, goes to the engine, so a target destroyed later can be noticed.
    return TweenEngine::Current().Create(property, target->GetHandleId(), to, duration);
}

}  // namespace

TweenHandle TweenPosition(const Handle<SceneObject>& object, const Vec3& to, float duration) {
    return Start(TweenProperty::Position, object.Get(), Vec4(to, 0.0f), duration);
}
TweenHandle TweenLocalPosition(const Handle<SceneObject>& object, const Vec3& to, float duration) {
    return Start(TweenProperty::LocalPosition, object.Get(), Vec4(to, 0.0f), duration);
}
TweenHandle TweenRotation(const Handle<SceneObject>& object, const Vec3& eulerDegrees, float duration) {
    return Start(TweenProperty::Rotation, object.Get(), Vec4(eulerDegrees, 0.0f), duration);
}
TweenHandle TweenLocalScale(const Handle<SceneObject>& object, const Vec3& to, float duration) {
    return Start(TweenProperty::LocalScale, object.Get(), Vec4(to, 0.0f), duration);
}

TweenHandle TweenAnchorOffset(UiRect* rect, const Vec2& to, float duration) {
    return Start(TweenProperty::AnchorOffset, rect, Vec4(to, 0.0f, 0.0f), duration);
}
TweenHandle TweenAnchorOffsetX(UiRect* rect, float to, float duration) {
    return Start(TweenProperty::AnchorOffsetX, rect, Vec4(to, 0.0f, 0.0f, 0.0f), duration);
}
// The single value travels in x here too: to = 40 gives (40, 0, 0, 0), and the property alone says
// it is the vertical offset.
TweenHandle TweenAnchorOffsetY(UiRect* rect, float to, float duration) {
    return Start(TweenProperty::AnchorOffsetY, rect, Vec4(to, 0.0f, 0.0f, 0.0f), duration);
}
TweenHandle TweenSizeOffset(UiRect* rect, const Vec2& to, float duration) {
    return Start(TweenProperty::SizeOffset, rect, Vec4(to, 0.0f, 0.0f), duration);
}

TweenHandle TweenColor(Graphic* graphic, const Color& to, float duration) {
    return Start(TweenProperty::GraphicColor, graphic, Vec4(to.r, to.g, to.b, to.a), duration);
}
TweenHandle TweenAlpha(Graphic* graphic, float to, float duration) {
    return Start(TweenProperty::GraphicAlpha, graphic, Vec4(to, 0.0f, 0.0f, 0.0f), duration);
}
// A literal nullptr fits both overloads and does not compile; pass a typed pointer.
TweenHandle TweenAlpha(CanvasGroup* group, float to, float duration) {
    return Start(TweenProperty::CanvasGroupAlpha, group, Vec4(to, 0.0f, 0.0f, 0.0f), duration);
}
TweenHandle TweenValue(Slider* slider, float to, float duration) {
    return Start(TweenProperty::SliderValue, slider, Vec4(to, 0.0f, 0.0f, 0.0f), duration);
}

TweenHandle TweenText(Text* text, std::string to, float duration, bool richText, ScrambleMode mode,
                      std::string scrambleChars) {
    // CreateTyping takes a reference, so null has to stop here.
    if (!text) return {};
    return TweenEngine::Current().CreateTyping(*text, std::move(to), duration, richText, mode, std::move(scrambleChars));
}

// No target ends this tween, so whatever the callbacks capture must outlive it, or the handle must
// be killed first.
TweenHandle TweenFloat(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
    return TweenEngine::Current().CreateFloat(std::move(getter), std::move(setter), to, duration);
}

// Find() rather than Current(), so that killing never creates an engine.
void KillAllTweens() {
    if (TweenEngine* engine = TweenEngine::Find()) engine->KillAll();
}

}  // namespace Platform
