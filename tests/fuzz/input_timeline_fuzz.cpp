// An input timeline file (quon run --input), parsed and applied frame by frame to the engine's input.
#include "FuzzSupport.h"
#include "platform/loop/Input.h"
#include "platform/loop/InputTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Platform::InputTimeline timeline;
    try {
        timeline = Platform::InputTimeline::Parse(Fuzz::Text(data, size));
    } catch (const Platform::InputTimelineError&) {
        return 0;
    }
    timeline.SetClickTarget([](const std::string& name, float& x, float& y) {
        x = static_cast<float>(name.size());
        y = 1.0f;
        return name.size() % 2 == 0;
    });
    Platform::Input& input = Platform::Input::Current();
    // Every event applies by the last one's frame; a few frames more let releases follow.
    const int last = timeline.Events().empty() ? 0 : timeline.Events().back().frame;
    for (int frame = 1; frame <= 64 && timeline.Remaining() > 0; ++frame) timeline.Apply(input, frame);
    timeline.Apply(input, last + 2);
    if (timeline.Remaining() != 0) __builtin_trap();
    return 0;
}
