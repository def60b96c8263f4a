// Bundle files through the load call of the resource manager (BundleSystem::LoadFromFile) and
// every asset of the bundle through its typed load, as scripts and pages load them.
#pragma once

#include "FuzzSupport.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/bundle/BundleSystem.h"
#include "platform/loop/Engine.h"

namespace Fuzz {

inline void LoadBundleBytes(const uint8_t* data, size_t size) {
    const std::string path = (ScratchFolder() / "bundle").string();
    WriteFile(path, data, size);
    QuietLog quiet;
    auto bundle = Platform::BundleSystem::Current().LoadFromFile(path);
    if (bundle) {
        for (const auto& entry : bundle->Entries()) {
            bundle->LoadAsset(entry.name, entry.kind);
            bundle->LoadAsset(entry.name);
        }
        bundle->Unload();
    }
    // Templates are destroyed at the end of a frame; a new engine also forgets every load.
    Platform::Engine::Reset();
}

// One asset file of the given name holding the input, in a bundle of the build's format, loaded
// through the opened bundle's typed and untyped load as scripts load it. Its entries are stored,
// not deflated: reading either is the same call, and deflating a large input at every run would
// cost more than decoding it. The archive is opened in memory: loading the container from a file
// is the bundle target's, and here it would take most of each input's time from the decoder.
inline void LoadAssetBytes(const std::string& fileName, const uint8_t* data, size_t size) {
    auto archive = Platform::BuildBundleArchive("fuzz", {{fileName, std::vector<uint8_t>(data, data + size)}}, {},
                                                Platform::BundleCompression::Stored);
    QuietLog quiet;
    std::string error;
    auto bundle = Platform::Bundle::Open("fuzz", std::move(archive), error);
    if (!bundle) return;
    for (const auto& entry : bundle->Entries()) {
        bundle->LoadAsset(entry.name, entry.kind);
        bundle->LoadAsset(entry.name);
    }
    bundle->Unload();
}

}  // namespace Fuzz
