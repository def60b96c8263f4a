// A storage folder holding one of the test games under quon/lua/, loaded by the real loader.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/CMain.h"
#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "script/CLuaMgr.h"

class ScriptGameTest : public ::testing::Test {
protected:
    void UseGame(const std::string& game) {
        namespace fs = std::filesystem;
        storage = fs::path(QUON_BINARY_DIR) / "tests" / "script" / "storage" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(storage);
        fs::create_directories(storage / "quon");
        fs::path source = fs::path(QUON_TEST_DIR) / "games" / game;
        if (fs::exists(source))
            fs::copy(source, storage / "quon" / "lua", fs::copy_options::recursive);
        else
            fs::create_directories(storage / "quon" / "lua");
        Platform::Application::Current().SetPersistentDataPath(storage.string());
    }
    void Frames(int n) { Platform::Engine::Current().StepFrames(n, 1.0f / 60.0f); }
    // Starts the framework as the game does: the main object's creation runs the start-up.
    Framework::CMain* StartMain() {
        auto main = Platform::SceneObject::Create("Main");
        return main->AddComponent<Framework::CMain>();
    }
    Platform::ScriptTable Globals() { return Platform::ScriptTable::Globals(*Framework::CLuaMgr::Instance().GetLuaEnv()); }

    // Errors logged by the scripts and the host (the other managers' start-up complaints about
    // a storage folder without bundles are theirs).
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (auto& m : log.Messages(Platform::LogLevel::Error))
            if (m.rfind("CResourceMgr", 0) != 0 && m.rfind("CAudioMgr", 0) != 0) out.push_back(m);
        return out;
    }

    std::filesystem::path storage;
    Platform::LogCapture log;
};
