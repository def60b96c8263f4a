/*
 * Turns timeline text into a flat list of single-frame events and replays them into the input
 * state as frames pass. Parse strips comments and blanks, ParseLine expands each remaining line
 * into one or more events, and a stable sort orders them by frame. Install hooks Apply into the
 * input feed, and Apply moves a cursor, m_Next, forward over the sorted list, so an event is
 * applied once. Errors surface as InputTimelineError while loading, before any event has been
 * applied.
 */
#include "platform/loop/InputTimeline.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/loop/Input.h"

namespace Platform {
namespace {

// Ends the error for a malformed line. The limits are spelled out as text, so they must be changed
// together with kMaxFrame, kMaxDragFrames and kMaxScreenSide.
constexpr const char* kGrammar =
    "expected FRAME down|up|move X Y, FRAME touch ID down|move|up X Y, FRAME drag X0 Y0 X1 Y1 FRAMES, "
    "FRAME click NAME, FRAME scroll DX DY, FRAME submit or FRAME screen W H "
    "(FRAME 1 to 1000000000, a drag's FRAMES 1 to 36000, W and H 0 to 65536)";

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The events of one line; false when it is malformed.
bool ParseLine(const std::string& line, std::vector<InputTimeline::Event>& out) {
    using Kind = InputTimeline::Kind;
    // Each branch validates before it pushes, so a refused line leaves out unchanged.
    std::istringstream in(line);
    InputTimeline::Event e;
    std::string kind;
    // A frame number too large for int fails the extraction itself, so it is refused here as well.
    if (!(in >> e.frame >> kind) || e.frame < 1 || e.frame > InputTimeline::kMaxFrame) return false;
    // Called after a branch has read its values: true only if all of them parsed and no word
    // follows. "5 move 10 20 30" is refused for the extra 30, "5 move 10" for the missing Y.
    auto done = [&] {
        std::string rest;
        return !in.fail() && !(in >> rest);
    };
    if (kind == "down" || kind == "up" || kind == "move" || kind == "screen" || kind == "scroll") {
        in >> e.x >> e.y;
        e.kind = kind == "down" ? Kind::Down : kind == "up" ? Kind::Up : kind == "move" ? Kind::Move
               : kind == "screen" ? Kind::Screen : Kind::Scroll;
        if (!done()) return false;
        // A screen size becomes whole pixels.
        const auto side = [](float v) { return v >= 0.0f && v <= static_cast<float>(InputTimeline::kMaxScreenSide); };
        // The range check also keeps Apply's cast to int in range; the cast drops fractions, so
        // 1080.9 becomes 1080.
        if (e.kind == Kind::Screen && !(side(e.x) && side(e.y))) return false;
        out.push_back(e);
        return true;
    }
    if (kind == "touch") {
        std::string action;
        in >> e.finger >> action >> e.x >> e.y;
        if (!done() || e.finger < 0) return false;
        if (action == "down") e.kind = Kind::TouchDown;
        else if (action == "move") e.kind = Kind::TouchMove;
        else if (action == "up") e.kind = Kind::TouchUp;
        else return false;
        out.push_back(e);
        return true;
    }
    if (kind == "drag") {
        float x1 = 0, y1 = 0;
        int frames = 0;
        in >> e.x >> e.y >> x1 >> y1 >> frames;
        // The room left is computed by subtraction because e.frame + frames could overflow int;
        // e.frame is at most kMaxFrame here, so the difference is never negative.
        if (!done() || frames < 1 || frames > InputTimeline::kMaxDragFrames ||
            frames > InputTimeline::kMaxFrame - e.frame)
            return false;
        // The loop below reuses e for each step, so the starting point and frame are kept apart.
        const float x0 = e.x, y0 = e.y;
        const int start = e.frame;
        e.kind = Kind::Down;
        out.push_back(e);
        // "10 drag 0 0 100 0 4" gives a press at x 0 in frame 10, moves to 25, 50 and 75 in frames
        // 11 to 13, and the release at 100 in frame 14. With FRAMES 1 there is no move, just the
        // press and the release.
        for (int k = 1; k <= frames; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(frames);
            e.frame = start + k;
            e.x = x0 + (x1 - x0) * t;
            e.y = y0 + (y1 - y0) * t;
            e.kind = k < frames ? Kind::Move : Kind::Up;
            out.push_back(e);
        }
        return true;
    }
    if (kind == "click") {
        // The name is the whole rest of the line, so it may contain spaces.
        std::string name;
        std::getline(in, name);
        e.name = Trimmed(name);
        if (e.name.empty() || e.frame == InputTimeline::kMaxFrame) return false;  // its release is a frame later
        e.kind = Kind::Click;
        // The release is a separate event with its own kind, because whether it lifts the button
        // depends on what the press found when it was applied.
        out.push_back(e);
        e.kind = Kind::ClickRelease;
        ++e.frame;
        out.push_back(e);
        return true;
    }
    if (kind == "submit") {
        e.kind = Kind::Submit;
        if (!done()) return false;
        out.push_back(e);
        return true;
    }
    return false;
}

}  // namespace

InputTimeline InputTimeline::Parse(std::string_view text) {
    InputTimeline timeline;
    std::istringstream lines{std::string(text)};
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the text file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string content = line;
        // A '#' cuts the line wherever it stands, even inside a click's name.
        if (auto hash = content.find('#'); hash != std::string::npos) content.resize(hash);
        content = Trimmed(content);
        if (content.empty()) continue;
        const auto where = [&] { return "input timeline line " + std::to_string(number) + " \"" + Trimmed(line) + "\": "; };
        if (!ParseLine(content, timeline.m_Events)) throw InputTimelineError(where() + kGrammar);
        // Checked after the line has been expanded, so the list can briefly exceed the limit by
        // one line's events, at most 36,001 for the longest drag.
        if (timeline.m_Events.size() > kMaxEvents)
            throw InputTimelineError(where() + "the timeline passes " + std::to_string(kMaxEvents) +
                                     " events (a drag is one a frame)");
    }
    // A drag's steps can reach past the frames of later lines, so the list needs sorting even when
    // the file is in order. The sort must be stable to keep file order within a frame.
    std::stable_sort(timeline.m_Events.begin(), timeline.m_Events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return timeline;
}

InputTimeline InputTimeline::LoadFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw InputTimelineError("cannot read the input timeline " + path);
    std::stringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

// With firstFrame 101, the later timeline's frame 1 becomes 101 and its frame 5 becomes 105.
void InputTimeline::Append(const InputTimeline& later, int firstFrame) {
    for (Event e : later.m_Events) {
        e.frame += firstFrame - 1;
        m_Events.push_back(std::move(e));
    }
    // Sorting starts at the cursor: events already applied must stay in front of m_Next, or some
    // would be replayed and others skipped.
    std::stable_sort(m_Events.begin() + static_cast<std::ptrdiff_t>(m_Next), m_Events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
}

void InputTimeline::ApplyClick(Input& input, const Event& e) {
    float x = 0, y = 0;
    // Remembered for the matching ClickRelease, so a click that found nothing does not lift a
    // button that another event holds down.
    m_ClickPressed = m_ClickTarget && m_ClickTarget(e.name, x, y);
    if (!m_ClickPressed) return;
    input.SetMousePosition(x, y);
    input.SetMouseButton(0, true);
}

void InputTimeline::Apply(Input& input, int frame) {
    // Due means at or before the frame, so if frames were skipped, their events are all applied in
    // this one call.
    for (; m_Next < m_Events.size() && m_Events[m_Next].frame <= frame; ++m_Next) {
        const Event& e = m_Events[m_Next];
        switch (e.kind) {
            case Kind::Down:
                input.SetMousePosition(e.x, e.y);
                input.SetMouseButton(0, true);
                break;
            case Kind::Up:
                input.SetMousePosition(e.x, e.y);
                input.SetMouseButton(0, false);
                break;
            case Kind::Move: input.SetMousePosition(e.x, e.y); break;
            case Kind::Screen: input.SetScreenSize(static_cast<int>(e.x), static_cast<int>(e.y)); break;
            case Kind::TouchDown: input.BeginTouch(e.finger, e.x, e.y); break;
            case Kind::TouchMove: input.MoveTouch(e.finger, e.x, e.y); break;
            case Kind::TouchUp: input.EndTouch(e.finger, e.x, e.y); break;
            case Kind::Click: ApplyClick(input, e); break;
            case Kind::ClickRelease:
                if (m_ClickPressed) input.SetMouseButton(0, false);
                m_ClickPressed = false;
                break;
            case Kind::Scroll: input.SetScrollDelta(e.x, e.y); break;
            case Kind::Submit: input.PressSubmit(); break;
        }
    }
}

void InputTimeline::Install() {
    // The feed holds this object's address: moving or copying the timeline does not carry the feed
    // along. It belongs to the current engine's Input service, so after Engine::Reset() it has to
    // be installed again.
    Input::Current().SetFeed([this](Input& input) { Apply(input, Engine::Current().Time().frameCount); });
}

}  // namespace Platform
