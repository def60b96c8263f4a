/*
 * Calls one registration function per group of UI types. A new group needs both a declaration and
 * a call here; the explicit call also makes a linker take the defining object file from a static
 * library, which might otherwise be left out.
 */
#include "platform/ui/UiComponentTypes.h"

namespace Platform {

// Each defined beside its types.
void RegisterButtonTypes();
void RegisterCanvasTypes();
void RegisterCanvasGroupTypes();
void RegisterCanvasRendererTypes();
void RegisterCanvasScalerTypes();
void RegisterEventTriggerTypes();
void RegisterImageTypes();
void RegisterRawImageTypes();
void RegisterScrollViewTypes();
void RegisterSliderTypes();
void RegisterTextTypes();
void RegisterUiRectTypes();

void RegisterUiComponentTypes() {
    RegisterButtonTypes();
    RegisterCanvasTypes();
    RegisterCanvasGroupTypes();
    RegisterCanvasRendererTypes();
    RegisterCanvasScalerTypes();
    RegisterEventTriggerTypes();
    RegisterImageTypes();
    RegisterRawImageTypes();
    RegisterScrollViewTypes();
    RegisterSliderTypes();
    RegisterTextTypes();
    RegisterUiRectTypes();
}

}  // namespace Platform
