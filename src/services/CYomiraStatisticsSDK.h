// The game-statistics bridge: events go to the native host class CYomiraEventSDK.
#pragma once

#include <string>

namespace Framework {

class CYomiraStatisticsSDK {
public:
    static void InitSDK() {}
    // Calls CYomiraEventSDK.CustomEvent(str) on the host; a failing host call reaches the caller.
    static void CustomEvent(const std::string& str);
};

}  // namespace Framework
