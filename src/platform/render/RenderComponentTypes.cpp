#include "platform/render/RenderComponentTypes.h"

namespace Platform {

// Each defined beside its types.
void RegisterParticleSystemDataTypes();
void RegisterRendererTypes();

void RegisterRenderComponentTypes() {
    RegisterParticleSystemDataTypes();
    RegisterRendererTypes();
}

}  // namespace Platform
