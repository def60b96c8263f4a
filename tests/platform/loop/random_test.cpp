/*
 * Checks the random generator of the current engine: that a seed fixes the sequence, and that
 * draws fill a half-open range without leaving it. The draws of one test come from one generator,
 * so a second batch continues the first unless the engine is reset or the generator reseeded in
 * between.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/loop/Random.h"

using namespace Platform;

namespace {

class RandomTest : public ::testing::Test {
protected:
    static std::vector<float> Draw(int n, float min, float max) {
        std::vector<float> out;
        for (int i = 0; i < n; ++i) out.push_back(Random::Current().Range(min, max));
        return out;
    }
};

TEST_F(RandomTest, EveryEngineStartsFromTheSameSeedAndReseedingRepeatsTheSequence) {
    const std::vector<float> first = Draw(8, -4.5f, 4.5f);
    Engine::Reset();
    EXPECT_EQ(Draw(8, -4.5f, 4.5f), first);
    Random::Current().Seed(7);
    const std::vector<float> seven = Draw(8, -4.5f, 4.5f);
    EXPECT_NE(seven, first);
    Random::Current().Seed(7);
    EXPECT_EQ(Draw(8, -4.5f, 4.5f), seven);
}

TEST_F(RandomTest, RangeStaysInsideItsBoundsAndCoversThem) {
    float low = 1, high = -1, sum = 0;
    for (float v : Draw(20000, -1.0f, 1.0f)) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    EXPECT_LT(low, -0.99f);
    EXPECT_GT(high, 0.99f);
    // The mean of 20000 uniform draws from this range has a standard deviation of about 0.004, so
    // 0.03 leaves ample room.
    EXPECT_NEAR(sum / 20000, 0.0f, 0.03f);
    EXPECT_EQ(Random::Current().Range(3.0f, 3.0f), 3.0f);
}

}  // namespace
