// The scripts' configuration manager, the global table `configMgr`; it must exist before
// scripts call CLuaBridge.Init.
#pragma once

#include <string>

#include "platform/lua/LuaEnvironment.h"

namespace Framework {

class IConfigManager {
public:
    virtual ~IConfigManager() = default;
    // The text of a text id; on failure the result says why and text is empty.
    struct Text : Platform::LuaResult {
        std::string text;
    };
    virtual Text getLanguage(int textId) = 0;
};

}  // namespace Framework
