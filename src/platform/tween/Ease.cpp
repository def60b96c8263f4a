/*
 * Evaluates an ease out of line and turns script integers into eases, with the default for bad
 * ones.
 */
#include "platform/tween/Ease.h"

#include "platform/tween/EaseCurves.h"

namespace Platform {

float EaseValue(Ease ease, float t) { return EvaluateEase(ease, t); }

Ease EaseFromInt(int value) {
    if (value <= 0 || value >= static_cast<int>(Ease::Count)) return kDefaultEase;
    return static_cast<Ease>(value);
}

}  // namespace Platform
