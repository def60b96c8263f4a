// Scene and page data: a JSON document parsed, built through the component registry
// (every component type of the program registered) and run for a few frames.
#include "FuzzSupport.h"
#include "platform/loop/Engine.h"
#include "platform/scene/SceneData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::QuietLog quiet;
    try {
        const auto scene = Platform::SceneData::Parse(Fuzz::Text(data, size));
        scene.Build();
        Platform::Engine::Current().StepFrames(3, 1.0f / 60.0f);
    } catch (const Platform::SceneDataError&) {
    }
    Platform::Engine::Reset();
    return 0;
}
