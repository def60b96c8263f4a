// A handle to one tween, with a generation: it names that tween only. Once the tween has
// finished or been killed the handle is inert (IsActive false; every call a no-op), even when a
// newer tween reuses its slot. Handles are plain values; copying one does not copy the tween.
//
// Settings apply to a tween that has not started moving yet (set them right after creating it);
// callbacks may be set at any time before the tween ends.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/tween/Ease.h"

namespace Platform {

enum class LoopMode : uint8_t {
    Restart = 0,      // every loop runs from the start value again
    PingPong = 1,     // every other loop runs backwards
    Incremental = 2,  // every loop continues from where the last one ended, by the same change
};

class TweenHandle {
public:
    TweenHandle() = default;

    bool IsNull() const { return m_Id == 0; }
    // True from creation until the tween completes (auto-kill) or is killed; also true inside
    // its own completion callback.
    bool IsActive() const;
    // Stops the tween where it is, without completing it: its completion callback never runs.
    void Kill() const;

    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetDelay(float seconds);
    // count -1 loops for ever; 0 and 1 both mean one run. Completion follows the last loop.
    TweenHandle& SetLoops(int count, LoopMode type = LoopMode::Restart);
    // Turns the tween around: it runs from its end value to the value the target has now, and
    // the target jumps to the end value at once.
    TweenHandle& From();
    // Off: a completed tween stays active (at its end) until killed.
    TweenHandle& SetAutoKill(bool autoKill);
    // On: written values are rounded to whole units.
    TweenHandle& SetSnapping(bool snapping);
    TweenHandle& OnComplete(std::function<void()> callback);
    TweenHandle& OnUpdate(std::function<void()> callback);

    bool operator==(const TweenHandle&) const = default;

private:
    friend class TweenEngine;
    TweenHandle(uint32_t slot, uint64_t id) : m_Slot(slot), m_Id(id) {}

    uint32_t m_Slot = 0;
    uint64_t m_Id = 0;  // process-wide serial of the tween; 0: the null handle
};

}  // namespace Platform
