// The framework's UI component types: buttons, texts, lists, colliders, sort layers, particles.
#pragma once

namespace Framework {

// Registers every component type of this library for scene data. Called when an engine is made;
// registering again is harmless.
void RegisterUiComponents();

}  // namespace Framework
