// The engine's random source: one seeded generator per engine, so a run (and a test) that does
// the same things draws the same numbers. Every engine starts from kDefaultSeed; Seed
// reseeds it. The generator is ours (xoshiro128**), not the standard library's distributions,
// whose results differ between library builds.
#pragma once

#include <cstdint>

#include "platform/loop/Engine.h"

namespace Platform {

class Random : public EngineService {
public:
    static constexpr uint32_t kDefaultSeed = 0x5eed;

    explicit Random(Engine&) { Seed(kDefaultSeed); }

    // The current engine's random source, created on first use.
    static Random& Current();

    void Seed(uint32_t seed);
    uint32_t NextUInt();
    // A uniform float in [0, 1).
    float Value();
    // A uniform float between min and max (either order; min when they are equal).
    float Range(float min, float max);

private:
    uint32_t m_State[4] = {};
};

}  // namespace Platform
