/*
 * Generates random numbers from four words of state that Seed fills and each NextUInt call
 * advances. Value and Range each consume exactly one draw, so adding or removing a call shifts
 * every later number of the run.
 */
#include "platform/loop/Random.h"

namespace Platform {
namespace {

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// splitmix32 spreads one seed over the four words (never all zero).
uint32_t SplitMix(uint32_t& x) {
    // Each call steps x by an odd constant and mixes it reversibly, so four calls in a row give
    // four different words, of which at most one is zero.
    uint32_t z = (x += 0x9e3779b9u);
    z = (z ^ (z >> 16)) * 0x85ebca6bu;
    z = (z ^ (z >> 13)) * 0xc2b2ae35u;
    return z ^ (z >> 16);
}

}  // namespace

Random& Random::Current() { return Engine::Current().Service<Random>(); }

void Random::Seed(uint32_t seed) {
    // The by-value seed doubles as SplitMix's running state.
    for (uint32_t& word : m_State) word = SplitMix(seed);
}

uint32_t Random::NextUInt() {
    // The result and t both come from the old state, so they must be taken before the words are
    // mixed.
    const uint32_t result = Rotl(m_State[1] * 5, 7) * 9;
    const uint32_t t = m_State[1] << 9;
    m_State[2] ^= m_State[0];
    m_State[3] ^= m_State[1];
    m_State[1] ^= m_State[2];
    m_State[0] ^= m_State[3];
    m_State[2] ^= t;
    m_State[3] = Rotl(m_State[3], 11);
    return result;
}

// Keeps the top 24 bits, which a float holds exactly; the largest result is 16777215/16777216,
// just below 1.
float Random::Value() { return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777216.0f); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace Platform
