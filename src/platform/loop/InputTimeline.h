// A scripted input timeline, read from a text file, one event a line ('#' starts a comment):
//   FRAME down X Y                   primary pointer pressed at (X, Y)
//   FRAME up X Y                     released
//   FRAME move X Y                   moved
//   FRAME touch ID down|move|up X Y  finger ID touches, moves, lifts
//   FRAME drag X0 Y0 X1 Y1 N         primary pointer pressed at (X0, Y0) on FRAME, moved an even
//                                    step each frame after, released at (X1, Y1) on FRAME + N
//   FRAME click NAME                 pressed at the named object's centre, released the frame after
//   FRAME scroll DX DY               scroll wheel
//   FRAME submit                     the submit key
//   FRAME screen W H                 screen size
// FRAME is the engine frame number (from 1 to kMaxFrame) whose input step applies the event, so a press at
// frame 10 reads as "pressed this frame" during frame 10. Positions are screen pixels, origin at
// the bottom left, y up. Where a click lands is asked of the click target (the UI finds the
// object); without one, or when it finds nothing, a click presses nothing.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Input;

class InputTimelineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InputTimeline {
public:
    enum class Kind { Down, Up, Move, Screen, TouchDown, TouchMove, TouchUp, Click, ClickRelease, Scroll, Submit };
    struct Event {
        int frame = 0;
        Kind kind = Kind::Move;
        float x = 0.0f;
        float y = 0.0f;
        int finger = 0;    // touches
        std::string name;  // clicks
    };
    // Finds where a click on the named object lands: true with the point, false when nothing is there.
    using ClickTarget = std::function<bool(const std::string& name, float& x, float& y)>;

    // Every event of a line (a click's release, a drag's last step included) applies by this frame,
    // about six months of frames at 60 a second; later frames are refused, never wrapped.
    static constexpr int kMaxFrame = 1'000'000'000;
    // The longest drag: ten minutes at 60 frames a second. A drag becomes one event a frame, so a
    // longer one is refused rather than filling memory.
    static constexpr int kMaxDragFrames = 36'000;
    // The most events a timeline expands to (a drag is one a frame): past it the line that
    // crosses it is refused, so a file of a few hundred long drags cannot fill memory.
    static constexpr size_t kMaxEvents = 1'000'000;
    // The largest screen side in pixels.
    static constexpr int kMaxScreenSide = 65'536;

    // Throws InputTimelineError naming the line of a malformed event, or of the line whose
    // events pass kMaxEvents.
    static InputTimeline Parse(std::string_view text);
    static InputTimeline LoadFile(const std::string& path);

    void SetClickTarget(ClickTarget target) { m_ClickTarget = std::move(target); }

    // Applies every event due at or before the frame, in file order for equal frames.
    void Apply(Input& input, int frame);
    // Feeds the current engine's input from this timeline (which must outlive the engine's use).
    void Install();
    // Adds a later timeline's events, its frame 1 applying at engine frame firstFrame; among
    // events of equal frames, this timeline's pending ones come first.
    void Append(const InputTimeline& later, int firstFrame);
    size_t Remaining() const { return m_Events.size() - m_Next; }
    // Every event in the order they apply (a drag or a click is several).
    const std::vector<Event>& Events() const { return m_Events; }
    // The next pending event, nullptr when none is left.
    const Event* Next() const { return m_Next < m_Events.size() ? &m_Events[m_Next] : nullptr; }

private:
    void ApplyClick(Input& input, const Event& event);

    std::vector<Event> m_Events;
    size_t m_Next = 0;
    ClickTarget m_ClickTarget;
    bool m_ClickPressed = false;  // the last click pressed something: its release follows
};

}  // namespace Platform
