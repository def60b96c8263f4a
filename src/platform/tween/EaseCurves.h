// The easing curves behind EaseValue, inline for the tween step (engine-internal).
#pragma once

#include <cmath>
#include <numbers>

#include "platform/tween/Ease.h"

// Penner's equations on t in [0, 1]. (glm's easing set was judged and not taken: its bounce and
// elastic are different curves from the standard ones scripts are tuned against.)
namespace Platform {
namespace EaseCurves {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kBack = 1.70158f;

inline float Pow2(float x) { return std::exp2(x); }

inline float OutBounce(float t) {
    if (t < 1.0f / 2.75f) return 7.5625f * t * t;
    if (t < 2.0f / 2.75f) return t -= 1.5f / 2.75f, 7.5625f * t * t + 0.75f;
    if (t < 2.5f / 2.75f) return t -= 2.25f / 2.75f, 7.5625f * t * t + 0.9375f;
    return t -= 2.625f / 2.75f, 7.5625f * t * t + 0.984375f;
}

// Elastic with amplitude 1 and the given period.
inline float InElastic(float t, float period) {
    const float s = period / 4.0f;
    return -Pow2(10.0f * (t - 1.0f)) * std::sin((t - 1.0f - s) * 2.0f * kPi / period);
}

// In-out from an in curve: the first half runs it, the second half mirrors it.
template <class In>
inline float InOut(float t, In in) {
    return t < 0.5f ? 0.5f * in(2.0f * t) : 1.0f - 0.5f * in(2.0f - 2.0f * t);
}

inline float InSine(float t) { return 1.0f - std::cos(t * kPi / 2.0f); }
inline float InQuad(float t) { return t * t; }
inline float InCubic(float t) { return t * t * t; }
inline float InQuart(float t) { return t * t * t * t; }
inline float InQuint(float t) { return t * t * t * t * t; }
inline float InExpo(float t) { return Pow2(10.0f * (t - 1.0f)); }
inline float InCirc(float t) { return 1.0f - std::sqrt(1.0f - t * t); }
inline float InBack(float t) { return t * t * ((kBack + 1.0f) * t - kBack); }
inline float InBackInOut(float t) {
    const float s = kBack * 1.525f;
    return t * t * ((s + 1.0f) * t - s);
}
inline float InBounce(float t) { return 1.0f - OutBounce(1.0f - t); }

template <class In>
inline float Out(float t, In in) {
    return 1.0f - in(1.0f - t);
}

}  // namespace EaseCurves

// EaseValue's curve, inline so the tween step evaluates its ease without a call.
[[gnu::always_inline]] inline float EvaluateEase(Ease ease, float t) {
    using namespace EaseCurves;
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return InSine(t);
        case Ease::OutSine: return Out(t, InSine);
        case Ease::InOutSine: return InOut(t, InSine);
        case Ease::InQuad: return InQuad(t);
        case Ease::Unset:
        case Ease::Count:
        case Ease::OutQuad: return Out(t, InQuad);
        case Ease::InOutQuad: return InOut(t, InQuad);
        case Ease::InCubic: return InCubic(t);
        case Ease::OutCubic: return Out(t, InCubic);
        case Ease::InOutCubic: return InOut(t, InCubic);
        case Ease::InQuart: return InQuart(t);
        case Ease::OutQuart: return Out(t, InQuart);
        case Ease::InOutQuart: return InOut(t, InQuart);
        case Ease::InQuint: return InQuint(t);
        case Ease::OutQuint: return Out(t, InQuint);
        case Ease::InOutQuint: return InOut(t, InQuint);
        case Ease::InExpo: return InExpo(t);
        case Ease::OutExpo: return Out(t, InExpo);
        case Ease::InOutExpo: return InOut(t, InExpo);
        case Ease::InCirc: return InCirc(t);
        case Ease::OutCirc: return Out(t, InCirc);
        case Ease::InOutCirc: return InOut(t, InCirc);
        case Ease::InElastic: return InElastic(t, 0.3f);
        case Ease::OutElastic: return Out(t, [](float x) { return InElastic(x, 0.3f); });
        case Ease::InOutElastic: return InOut(t, [](float x) { return InElastic(x, 0.45f); });
        case Ease::InBack: return InBack(t);
        case Ease::OutBack: return Out(t, InBack);
        case Ease::InOutBack: return InOut(t, InBackInOut);
        case Ease::InBounce: return InBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut(t, InBounce);
    }
    return t;
}

}  // namespace Platform
