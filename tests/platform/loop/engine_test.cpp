/*
 * Checks the engine's clock under a time scale and the order of phase hooks within a frame.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"

using namespace Platform;

TEST(EngineTest, ClockScalesAndCountsFrames) {
    auto& e = Engine::Current();
    e.Step(0.1f);
    e.SetTimeScale(0.5f);
    e.Step(0.1f);
    // Game time is 0.1 + 0.1 * 0.5 = 0.15; unscaled time adds the full 0.1 twice.
    EXPECT_EQ(e.Time().frameCount, 2);
    EXPECT_NEAR(e.Time().time, 0.15, 1e-6);
    EXPECT_NEAR(e.Time().unscaledTime, 0.2, 1e-6);
    EXPECT_NEAR(e.Time().deltaTime, 0.05f, 1e-6);
    Engine::Reset();
    EXPECT_EQ(Engine::Current().Time().frameCount, 0);
}

TEST(EngineTest, PhasesRunInFrameOrder) {
    auto& e = Engine::Current();
    std::string order;
    // Hooks are added out of order, so only the phase can decide the result.
    e.AddPhaseHook(FramePhase::Destroy, [&] { order += "D"; });
    e.AddPhaseHook(FramePhase::Update, [&] { order += "U"; });
    e.AddPhaseHook(FramePhase::Input, [&] { order += "I"; });
    e.AddPhaseHook(FramePhase::Tweens, [&] { order += "T"; });
    e.Step(0.01f);
    EXPECT_EQ(order, "IUTD");
}
