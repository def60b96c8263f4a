// Easing curves: the standard Penner family (in, out, in-out of sine, quad, cubic, quart,
// quint, expo, circ, elastic, back, bounce) plus linear. Unset means the default, OutQuad.
// The numbering is stable: scripts pass eases as these integers.
#pragma once

#include <cstdint>

namespace Platform {

enum class Ease : uint8_t {
    Unset = 0,
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
    Count
};

constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased fraction for t in [0, 1] (t is clamped); 0 maps to 0 and 1 to 1 exactly.
// Back and elastic leave [0, 1] in between.
float EaseValue(Ease ease, float t);

// An integer from a script: out-of-range values give the default ease.
Ease EaseFromInt(int value);

}  // namespace Platform
