// Script view of the native SDK bridges.
#include "platform/lua/LuaBind.h"
#include "services/CYomiraStatisticsSDK.h"

QUON_LUA_EXPOSURE(Services) {
    using namespace Framework;
    b.Class<CYomiraStatisticsSDK>("CYomiraStatisticsSDK")
        .Static("InitSDK", &CYomiraStatisticsSDK::InitSDK)
        .Static("CustomEvent", &CYomiraStatisticsSDK::CustomEvent);
}
