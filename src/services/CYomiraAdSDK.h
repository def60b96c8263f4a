// The ad bridge: ShowAd asks the host activity for an ad; the outcome comes back later as a
// host message to the listener object "CYomiraAdSDK" and goes to the script receiver.
#pragma once

#include "services/CYomiraListener.h"

namespace Framework {

class CYomiraAdSDK : public CYomiraListener<CYomiraAdSDK> {
public:
    static constexpr const char* kObjectName = "CYomiraAdSDK";
    // The host activity's ShowAd, with no argument at all.
    static void ShowAd();
};

}  // namespace Framework
