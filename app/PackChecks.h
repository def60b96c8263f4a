// What `quon pack` checks in every file of a source tree before it writes anything: scripts
// compile (syntax only, nothing runs), JSON data parses, and assets whose extension names a
// kind the engine decodes (audio, images, fonts, templates) load through the very decode a
// game's load uses, templates with known component types and resolvable references, the
// assets they name present in their bundles and the named children a list needs. A setting no
// reader takes is a warning (logged, with the nearest known name), never a refusal. A
// template's references to other bundles resolve against the tree being packed, never against
// what a running game (quon run --watch) happens to have loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"

namespace QuonApp {

// Empty when the source tree has the main module a game starts from (or none is wanted: a
// content-only set); otherwise the reason, one line.
std::string MissingMain(const std::string& source, bool contentOnly);

// Whether checking the file decodes it through the engine (an asset of a bundle), which only
// the thread that runs the engine may do; scripts and JSON are checked on any thread.
bool CheckUsesEngine(const std::string& path);

// Empty when the file is fine; otherwise the reason, one line.
std::string CheckPackedFile(const std::string& path, const std::vector<uint8_t>& bytes,
                            const Platform::BundleLookup& treeBundles);

}  // namespace QuonApp
