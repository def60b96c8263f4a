// Fixture of the action tests: a scene object to animate, the action manager stepped by the
// engine loop's Update phase (as the main component does), and frames of a fixed delta.
#pragma once

#include <gtest/gtest.h>

#include "actions/CActionMgr.h"
#include "platform/loop/Engine.h"
#include "platform/scene/SceneObject.h"

namespace ActionTest {

constexpr float kFrame = 0.1f;

// Records cached in T's pool.
template <class T>
int Cached() {
    return Framework::CDefaultPool<T>::Instance().count();
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Framework::CActionMgr::Instance().Init();
        Platform::Engine::Current().AddPhaseHook(Platform::FramePhase::Update,
                                                 [] { Framework::CActionMgr::Instance().Update(); });
        target = Platform::SceneObject::Create("Target");
    }

    static void Frame(float dt = kFrame) { Platform::Engine::Current().Step(dt); }
    static void Frames(int n, float dt = kFrame) { Platform::Engine::Current().StepFrames(n, dt); }
    static Framework::CActionMgr& Mgr() { return Framework::CActionMgr::Instance(); }

    Platform::Handle<Platform::SceneObject> target;
};

}  // namespace ActionTest
