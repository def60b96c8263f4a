// Device services of the host activity.
#pragma once

#include <cstdint>

namespace Framework {

class CNativeBridgeSDK {
public:
    // The height of the screen's top cut-out: the host's decimal text as an integer. Text that
    // is not a 32-bit decimal integer throws to the caller.
    static int32_t GetPhoneTopHeight();
    static void StoreScore() {}
};

}  // namespace Framework
