// Run by CTest for its output: the first test leaks on purpose and must be failed by the test
// main; the second must pass, as the leak is not blamed on the tests after it.
#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"

TEST(TestMainCheck, FailsTheTestThatLeaks) {
    static Platform::EngineObject kept;  // outlives the reset, as an object held by a static would
    Platform::SceneObject::Create("owned by the scene, not a leak");
}

TEST(TestMainCheck, PassesTheTestAfterIt) { Platform::SceneObject::Create("owned by the scene"); }
