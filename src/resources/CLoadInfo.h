// One load request: which bundle, from which file, and whom to tell. Scripts create and fill
// these; the manager passes resName, resType and otherInfo back to the callback unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/bundle/Bundle.h"
#include "platform/lua/ScriptValue.h"
#include "resources/EResType.h"

namespace Framework {

// Called once the bundle is available, with the request's resName, the bundle (absent when a
// synchronous load of its file failed), resType and otherInfo.
using LoadCompletedDelegate = std::function<void(const std::string& resName, const Platform::BundlePtr& ab,
                                                 EResType resType, const Platform::ScriptParams& otherInfo)>;

class CLoadInfo {
public:
    Platform::BundlePtr assetBundle;  // carried for the requester; the manager leaves it alone
    std::string assetBundleName;
    std::string resName;
    std::string assetBundlePath;
    EResType resType = EResType::None;
    LoadCompletedDelegate loadCompleted;
    Platform::ScriptParams otherInfo;
};

using CLoadInfoPtr = std::shared_ptr<CLoadInfo>;

}  // namespace Framework
