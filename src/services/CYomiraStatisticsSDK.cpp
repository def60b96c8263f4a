/*
 * Sends a statistics event's text unchanged to its host class, whose name is resolved on each
 * call.
 */
#include "services/CYomiraStatisticsSDK.h"

#include "core/CUtility.h"
#include "platform/host/NativeHost.h"

namespace Framework {

void CYomiraStatisticsSDK::CustomEvent(const std::string& str) {
    CUtility::CallNativeFunc(Platform::NativeHost::Current().ClassName("CYomiraEventSDK"), "CustomEvent", str);
}

}  // namespace Framework
