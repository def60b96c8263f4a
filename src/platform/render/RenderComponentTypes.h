// The render component types: mesh, sprite and particle renderers and particle systems.
#pragma once

namespace Platform {

// Registers every component type of this library for scene data. Called when an engine is made;
// registering again is harmless.
void RegisterRenderComponentTypes();

}  // namespace Platform
