// Lets framework code ask the scripts' configuration manager (the global configMgr) for
// localised texts. Without a config manager (before Init, after Dispose, or when the scripts
// have no configMgr) GetLanguage returns an empty text.
#pragma once

#include <string>

#include <memory>

#include "script/contracts/IConfigManager.h"

namespace Framework {

class CLuaBridge {
public:
    CLuaBridge() = delete;

    static std::shared_ptr<IConfigManager> m_ConfigMgr;

    static void Init();
    static std::string GetLanguage(int id);
    static void Dispose();
};

}  // namespace Framework
