// The UI component types of the engine layer: rectangles, canvases, graphics, selectables, scroll views.
#pragma once

namespace Platform {

// Registers every component type of this library for scene data. Called when an engine is made;
// registering again is harmless.
void RegisterUiComponentTypes();

}  // namespace Platform
