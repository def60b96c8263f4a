// One component's settings from the input (a JSON object), built on an active object as
// page data would and run for a second of frames.
#pragma once

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/loop/Engine.h"
#include "platform/scene/SceneData.h"

namespace Fuzz {

inline void RunComponent(const std::string& type, const uint8_t* data, size_t size) {
    nlohmann::json settings = nlohmann::json::parse(Text(data, size), nullptr, false);
    if (!settings.is_object()) return;
    settings["type"] = type;
    const nlohmann::json document = {{"objects", {{{"name", "Fuzz"}, {"components", {settings}}}}}};
    QuietLog quiet;
    try {
        const auto scene = Platform::SceneData::Parse(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        scene.Build();
        Platform::Engine::Current().StepFrames(60, 1.0f / 60.0f);
    } catch (const Platform::SceneDataError&) {
    }
    Platform::Engine::Reset();
}

}  // namespace Fuzz
