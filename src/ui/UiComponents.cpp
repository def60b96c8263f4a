/*
 * Gathers the registration of all these UI types in one call; the functions are declared here by
 * hand, so a new type needs both a declaration and a call in RegisterUiComponents.
 */
#include "ui/UiComponents.h"

namespace Framework {

// Each defined beside its types.
void RegisterCSortLayersTypes();
void RegisterCUIAlphaIsAcceptRaycastTypes();
void RegisterCUIButtonTypes();
void RegisterCUIColliderTypes();
void RegisterCUIListTypes();
void RegisterCUIParticleSystemTypes();
void RegisterCUIPointerUpTypes();
void RegisterCUITextTypes();

void RegisterUiComponents() {
    RegisterCSortLayersTypes();
    RegisterCUIAlphaIsAcceptRaycastTypes();
    RegisterCUIButtonTypes();
    RegisterCUIColliderTypes();
    RegisterCUIListTypes();
    RegisterCUIParticleSystemTypes();
    RegisterCUIPointerUpTypes();
    RegisterCUITextTypes();
}

}  // namespace Framework
