// A scripted input timeline, read from a text file, one event a line ('#' starts a comment):
//   FRAME down X Y     primary pointer pressed at (X, Y)
//   FRAME up X Y       released
//   FRAME move X Y     moved
//   FRAME screen W H   screen size
// FRAME is the engine frame number (from 1) whose input step applies the event, so a press at
// frame 10 reads as "pressed this frame" during frame 10.
#pragma once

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
    enum class Kind { Down, Up, Move, Screen };
    struct Event {
        int frame = 0;
        Kind kind = Kind::Move;
        float x = 0.0f;
        float y = 0.0f;
    };

    // Throws InputTimelineError naming the line of a malformed event.
    static InputTimeline Parse(std::string_view text);
    static InputTimeline LoadFile(const std::string& path);

    // Applies every event due at or before the frame, in file order for equal frames.
    void Apply(Input& input, int frame);
    // Feeds the current engine's input from this timeline (which must outlive the engine's use).
    void Install();
    size_t Remaining() const { return m_Events.size() - m_Next; }
    // The next pending event, nullptr when none is left.
    const Event* Next() const { return m_Next < m_Events.size() ? &m_Events[m_Next] : nullptr; }

private:
    std::vector<Event> m_Events;
    size_t m_Next = 0;
};

}  // namespace Platform
