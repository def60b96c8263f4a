// Starting tweens: one function per animated property. Each returns the new tween's handle
// (null when the target is missing), ready for settings: ease (default OutQuad), delay, loops,
// from, auto-kill, snapping, callbacks. Durations are in seconds of scaled game time.
#pragma once

#include <functional>
#include <string>

#include "platform/scene/SceneObject.h"
#include "platform/tween/TweenEngine.h"

namespace Platform {

class UiRect;
class Graphic;
class CanvasGroup;
class Slider;
class Text;

TweenHandle TweenPosition(const Handle<SceneObject>& object, const Vec3& to, float duration);
TweenHandle TweenLocalPosition(const Handle<SceneObject>& object, const Vec3& to, float duration);
// World rotation to Euler angles in degrees, the shortest way (never more than half a turn).
TweenHandle TweenRotation(const Handle<SceneObject>& object, const Vec3& eulerDegrees, float duration);
TweenHandle TweenLocalScale(const Handle<SceneObject>& object, const Vec3& to, float duration);

TweenHandle TweenAnchorOffset(UiRect* rect, const Vec2& to, float duration);
TweenHandle TweenAnchorOffsetX(UiRect* rect, float to, float duration);
TweenHandle TweenAnchorOffsetY(UiRect* rect, float to, float duration);
TweenHandle TweenSizeOffset(UiRect* rect, const Vec2& to, float duration);

// Images and texts alike.
TweenHandle TweenColor(Graphic* graphic, const Color& to, float duration);
TweenHandle TweenAlpha(Graphic* graphic, float to, float duration);
TweenHandle TweenAlpha(CanvasGroup* group, float to, float duration);
TweenHandle TweenValue(Slider* slider, float to, float duration);

// Types `to` into the text over the duration; characters not yet reached show as scramble
// characters (ScrambleMode::Custom takes them from scrambleChars).
TweenHandle TweenText(Text* text, std::string to, float duration, bool richText = true,
                      ScrambleMode mode = ScrambleMode::None, std::string scrambleChars = {});
// A plain value: starts from getter() and hands every step's value to setter.
TweenHandle TweenFloat(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);

// Kills every running tween without completing any.
void KillAllTweens();

}  // namespace Platform
