/*
 * Checks the easing curves as pure functions from a time fraction to a progress value. A table
 * compares single points with values worked out from the formulas, then a sweep over the enum
 * checks the exact ends and the clamping outside 0 to 1. The last tests cover curves that leave
 * that range on purpose and the conversion of plain integers to an Ease. No engine or shared state
 * is involved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/Ease.h"

using Platform::Ease;
using Platform::EaseValue;

namespace {

// One sample: the curve's expected progress at time fraction t.
struct Known {
    Ease ease;
    float t;
    float value;
};

// Reference values of the standard curves (hand-computed from their formulas).
TEST(Ease, MatchesKnownValues) {
    const float pi = 3.14159265f;
    // The InOut rows follow from the In curves: the first half is the In curve at double speed and
    // half height, so InOutQuad at 0.25 is 0.5 * 0.5^2 = 0.125, and the second half mirrors it,
    // giving 0.875 at 0.75. InOutBack differs by widening its overshoot constant by 1.525.
    const Known cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 1.0f - std::cos(pi / 4)},
        {Ease::OutSine, 0.5f, std::sin(pi / 4)},
        {Ease::InOutSine, 0.25f, 0.5f * (1.0f - std::cos(pi / 4))},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InExpo, 0.5f, std::pow(2.0f, -5.0f)},
        {Ease::OutExpo, 0.5f, 1.0f - std::pow(2.0f, -5.0f)},
        {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        {Ease::OutBack, 0.5f, 1.0f + 0.25f * (2.70158f * -0.5f + 1.70158f)},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::OutBounce, 0.95f, 0.984531f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::InOutQuint, 0.75f, 0.984375f},
        {Ease::InOutExpo, 0.25f, 0.5f * std::pow(2.0f, -5.0f)},
        {Ease::InOutCirc, 0.25f, 0.5f * (1.0f - std::sqrt(0.75f))},
        {Ease::InOutBack, 0.25f, 0.5f * 0.25f * ((1.70158f * 1.525f + 1.0f) * 0.5f - 1.70158f * 1.525f)},
        {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::Unset, 0.5f, 0.75f},  // the default is OutQuad
    };
    for (const Known& k : cases)
        EXPECT_NEAR(EaseValue(k.ease, k.t), k.value, 1e-4f) << "ease " << static_cast<int>(k.ease) << " at " << k.t;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number, so a curve added before Count is covered without a change here.
    // The comparisons are exact: a tween must land on its end value, not near it.
    for (int e = 0; e < static_cast<int>(Ease::Count); ++e) {
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 0.0f), 0.0f) << e;
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 1.0f), 1.0f) << e;
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), -0.5f), 0.0f) << e;  // clamped
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 1.5f), 1.0f) << e;
    }
}

TEST(Ease, BackAndElasticOvershoot) {
    // By the formula in the table above, 0.04 * (2.70158 * 0.2 - 1.70158) is about -0.046; OutBack
    // at 0.8 mirrors it at about 1.046.
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.0f);
    EXPECT_GT(EaseValue(Ease::OutBack, 0.8f), 1.0f);
    float highest = 0;
    // Samples the curve in steps of 0.01, so the test does not depend on where the peak lies.
    for (float t = 0; t < 1; t += 0.01f) highest = std::max(highest, EaseValue(Ease::OutElastic, t));
    EXPECT_GT(highest, 1.0f);
}

TEST(Ease, ScriptIntegersOutOfRangeGiveTheDefault) {
    // Fixes the numbers callers may pass: 1 and 31 must keep their curves, while 0, negative and
    // too large values fall back to OutQuad instead of failing.
    EXPECT_EQ(Platform::EaseFromInt(6), Ease::OutQuad);
    EXPECT_EQ(Platform::EaseFromInt(1), Ease::Linear);
    EXPECT_EQ(Platform::EaseFromInt(31), Ease::InOutBounce);
    EXPECT_EQ(Platform::EaseFromInt(0), Ease::OutQuad);
    EXPECT_EQ(Platform::EaseFromInt(-3), Ease::OutQuad);
    EXPECT_EQ(Platform::EaseFromInt(99), Ease::OutQuad);
}

}  // namespace
