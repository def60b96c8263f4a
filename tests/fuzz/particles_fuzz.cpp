// Particle system data (its settings in page data), simulated for a second.
#include "ComponentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::RunComponent("ParticleSystem", data, size);
    return 0;
}
