#include "services/CYomiraStatisticsSDK.h"

#include "core/CUtility.h"

namespace Framework {

void CYomiraStatisticsSDK::CustomEvent(const std::string& str) {
    CUtility::CallNativeFunc(CUtility::HostClassPath("CYomiraEventSDK"), "CustomEvent", str);
}

}  // namespace Framework
