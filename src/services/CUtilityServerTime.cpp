// CUtility's server-time call lives with the game-server client it forwards to.
#include "core/CUtility.h"
#include "services/CTorvaneServerSDK.h"

namespace Framework {

void CUtility::GetServerTime(const std::string& url, const std::string& jsonData,
                             const std::map<std::string, std::string>& headers, const Platform::ScriptFunction& luaFunc) {
    CTorvaneServerSDK::GetServerTime(url, jsonData, headers, luaFunc);
}

}  // namespace Framework
