#include "platform/loop/InputTimeline.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/loop/Input.h"

namespace Platform {

InputTimeline InputTimeline::Parse(std::string_view text) {
    InputTimeline timeline;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string kind;
        Event event;
        if (!(in >> event.frame)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            throw InputTimelineError("input timeline line " + std::to_string(number) + ": expected a frame number");
        }
        in >> kind >> event.x >> event.y;
        std::string rest;
        const bool bad = in.fail() || event.frame < 1 || (in >> rest);
        if (kind == "down") event.kind = Kind::Down;
        else if (kind == "up") event.kind = Kind::Up;
        else if (kind == "move") event.kind = Kind::Move;
        else if (kind == "screen") event.kind = Kind::Screen;
        else kind.clear();
        if (bad || kind.empty())
            throw InputTimelineError("input timeline line " + std::to_string(number) + ": expected FRAME down|up|move|screen X Y");
        timeline.m_Events.push_back(event);
    }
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

void InputTimeline::Apply(Input& input, int frame) {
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
        }
    }
}

void InputTimeline::Install() {
    Input::Current().SetFeed([this](Input& input) { Apply(input, Engine::Current().Time().frameCount); });
}

}  // namespace Platform
