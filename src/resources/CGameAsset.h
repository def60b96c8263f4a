// The record of one loaded bundle and its reference count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bundle/Bundle.h"
#include "resources/EResType.h"

namespace Framework {

class CGameAsset {
public:
    std::string assetBundleName;
    std::string resName;
    EResType resType = EResType::None;
    Platform::BundlePtr assetBundle;  // absent when its file could not be loaded, and after Unload
    int32_t m_RefCount = 0;

    int32_t refCount() const { return m_RefCount; }
    int32_t AddRef() { return ++m_RefCount; }
    int32_t SubRef() { return --m_RefCount; }
    // Unloads the bundle with every asset loaded from it; a second call does nothing.
    void Unload() {
        if (!assetBundle) return;
        assetBundle->Unload();
        assetBundle.reset();
    }
};

using CGameAssetPtr = std::shared_ptr<CGameAsset>;

}  // namespace Framework
