// Widgets on a screen-space canvas, pressed the way the event system presses them: a press is
// down on the object, a release is up then (over the pressed object) click. Touches are the
// fingers on the screen; a finger that lifts is still counted in the frame of its release.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "script/CLuaMgr.h"

class UiWidgetTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 0.05f;
    void Frames(int n) { Platform::Engine::Current().StepFrames(n, kFrame); }
    void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }

    // An object with a 200 x 100 rectangle centred at (x, y) on the screen.
    Platform::Handle<Platform::SceneObject> Widget(const std::string& name, float x = 100, float y = 100) {
        auto object = Platform::SceneObject::Create(name);
        object->AddComponent<Platform::UiRect>()->SetSizeOffset(Platform::Vec2(200, 100));
        object->SetPosition(Platform::Vec3(x, y, 0));
        return object;
    }

    // Fingers down on the screen, by id; the event data is for finger `id`.
    void Touches(std::vector<int> ids, int endedId = -100) {
        std::vector<Platform::Touch> touches;
        for (int id : ids)
            touches.push_back({id, 0, 0, id == endedId ? Platform::TouchPhase::Ended : Platform::TouchPhase::Stationary});
        Platform::Input::Current().SetTouches(std::move(touches));
    }
    static Platform::PointerEvent Finger(int id = -1, int button = 0) {
        Platform::PointerEvent d;
        d.pointerId = id;
        d.button = button;
        return d;
    }

    // A storage folder whose luaMain.lua is `script`, started through the Lua host.
    void StartScripts(const std::string& script) {
        namespace fs = std::filesystem;
        fs::path storage = fs::path(QUON_BINARY_DIR) / "tests" / "ui" / "storage" /
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(storage);
        fs::create_directories(storage / "quon" / "lua");
        std::ofstream(storage / "quon" / "lua" / "luaMain.lua")
            << script
            << "\nluaMain = luaMain or {}\n"
               "for _, f in ipairs({'init', 'onUpdate', 'onCoUpdate', 'onFixedUpdate', 'onLateUpdate'}) do\n"
               "  luaMain[f] = luaMain[f] or function() end\nend\n";
        Platform::Application::Current().SetPersistentDataPath(storage.string());
        Framework::CLuaMgr::Instance().Init();
    }
    Platform::LuaResult RunLua(const std::string& chunk) {
        return Framework::CLuaMgr::Instance().GetLuaEnv()->RunChunk(chunk, "=test");
    }

    Platform::LogCapture log;
};
