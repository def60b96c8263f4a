// A 720 x 1280 screen with a root canvas (scale 1), rectangles placed by their centres, and a
// component that records every UI event it receives as "Object:event".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/InputTimeline.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"

namespace UiInputTest {

using namespace Platform;

// Handles the press events only (like a button).
struct Presser : Component,
                 PointerEnterReceiver, PointerExitReceiver, PointerDownReceiver, PointerUpReceiver, PointerClickReceiver {
    std::vector<std::string>* log = nullptr;
    std::vector<PointerEvent> seen;  // the data of each event this component received
    std::vector<std::string> events;     // and its name
    void Note(const char* event, PointerEvent& d) {
        log->push_back(Name() + ":" + event);
        seen.push_back(d);
        events.push_back(event);
    }
    // The data of every event of that name.
    std::vector<PointerEvent> Seen(const std::string& event) const {
        std::vector<PointerEvent> out;
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == event) out.push_back(seen[i]);
        return out;
    }
    void OnPointerEnter(PointerEvent& d) override { Note("enter", d); }
    void OnPointerExit(PointerEvent& d) override { Note("exit", d); }
    void OnPointerDown(PointerEvent& d) override { Note("down", d); }
    void OnPointerUp(PointerEvent& d) override { Note("up", d); }
    void OnPointerClick(PointerEvent& d) override { Note("click", d); }
};

// Handles every event.
struct Recorder : Presser,
                  PotentialDragReceiver, BeginDragReceiver, DragReceiver,
                  EndDragReceiver, DropReceiver, ScrollReceiver, SubmitReceiver, SelectReceiver, DeselectReceiver {
    void OnInitializePotentialDrag(PointerEvent& d) override { Note("potential", d); }
    void OnBeginDrag(PointerEvent& d) override { Note("begin", d); }
    void OnDrag(PointerEvent& d) override { Note("drag", d); }
    void OnEndDrag(PointerEvent& d) override { Note("end", d); }
    void OnDrop(PointerEvent& d) override { Note("drop", d); }
    void OnScroll(PointerEvent& d) override { Note("scroll", d); }
    void OnSubmit(PointerEvent& d) override { Note("submit", d); }
    void OnSelect(PointerEvent& d) override { Note("select", d); }
    void OnDeselect(PointerEvent& d) override { Note("deselect", d); }
};

// Refuses points left of a screen x.
struct LeftHalfHole : Component, IHitFilter {
    float edge = 0;
    bool IsRaycastLocationValid(Vec2 p) override { return p.x >= edge; }
};

// The 720 x 1280 screen and a root canvas covering it.
inline Handle<SceneObject> ScreenCanvas() {
    Input::Current().SetScreenSize(720, 1280);
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<Canvas>();
    return canvas;
}

class UiInputFixture : public ::testing::Test {
protected:
    void SetUp() override { canvas = ScreenCanvas(); }

    // A rectangle of the given size centred at a screen point (under a parent placed the same way).
    Handle<SceneObject> Box(const std::string& name, Vec2 centre, Vec2 size, Handle<SceneObject> parent = nullptr,
                            bool image = true) {
        auto object = SceneObject::Create(name);
        object->SetParent(parent ? parent : canvas, false);
        auto* rect = object->AddComponent<UiRect>();
        rect->SetSizeOffset(size);
        object->SetPosition(Vec3(centre, 0.0f));
        if (image) object->AddComponent<Image>();
        return object;
    }
    template <class R = Recorder>
    R* Record(Handle<SceneObject> object) {
        auto* r = object->AddComponent<R>();
        r->log = &log;
        return r;
    }
    // Runs a timeline over as many frames as it needs (plus one).
    void Play(const std::string& text, int frames) {
        timeline = InputTimeline::Parse(text);
        timeline.SetClickTarget(EventSystem::FindClickPoint);
        timeline.Install();
        Engine::Current().StepFrames(frames, 1.0f / 60);
    }
    std::string Joined() const {
        std::string out;
        for (const auto& s : log) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    Handle<SceneObject> canvas;
    std::vector<std::string> log;
    InputTimeline timeline;
};

}  // namespace UiInputTest
