// The scroll view, dragged through the input timeline and the event system like a player would.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiInputFixture.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/ScrollView.h"

using namespace Platform;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A 400 x 400 view centred on the 720 x 1280 screen (an image, so pointers hit it), with a
// 400 x 2000 content hanging from the view's top edge (anchored y 0: content top at view top;
// y grows as the content goes up).
class ScrollViewTest : public UiInputTest::UiInputFixture {
protected:
    void SetUp() override {
        UiInputFixture::SetUp();
        view = Box("View", Vec2(360, 640), Vec2(400, 400));
        auto contentObject = SceneObject::Create("Content");
        contentObject->SetParent(view, false);
        content = contentObject->AddComponent<UiRect>();
        content->SetAnchors(Vec2(0.5f, 1), Vec2(0.5f, 1));
        content->SetPivot(Vec2(0.5f, 1));
        content->SetSizeOffset(Vec2(400, 2000));
        content->SetAnchorOffset(Vec2(0, 0));
        scroll = view->AddComponent<ScrollView>();
        scroll->SetContent(content);
        scroll->horizontal = false;
        scroll->onValueChanged.AddListener([this](Vec2) { ++changes; });
    }

    float Y() const { return content->AnchorOffset().y; }
    void Step(int frames = 1) { Engine::Current().StepFrames(frames, kDt); }
    int NextFrame() const { return Engine::Current().Time().frameCount + 1; }
    // A drag through the timeline from (x, y0) to (x, y1): pressed in the next frame, one even
    // step a frame after it, released with the last step; runs until the release frame's end.
    void Drag(float x, float y0, float y1, int frames) {
        Play(std::to_string(NextFrame()) + " drag " + std::to_string(x) + " " + std::to_string(y0) + " " +
                 std::to_string(x) + " " + std::to_string(y1) + " " + std::to_string(frames) + "\n",
             frames + 1);
    }
    // Frames until the velocity is 0 (at most `limit`).
    int FramesUntilStill(int limit) {
        int frames = 0;
        while (scroll->Velocity() != Vec2(0.0f) && frames < limit) {
            Step();
            ++frames;
        }
        return frames;
    }

    Handle<SceneObject> view;
    UiRect* content = nullptr;
    ScrollView* scroll = nullptr;
    int changes = 0;
};

TEST_F(ScrollViewTest, AFlingGlidesItsDistanceAndStopsBelowOneUnitPerSecond) {
    // Each frame keeps rate^dt of the speed; the glide ends at the first frame under 1 unit/s.
    // Its distance tends to v0 / ln(1/rate), and most of it is covered in the first second.
    struct Case {
        float rate, v0;
        int frames;
    };
    const Case cases[] = {{0.135f, 2000.0f, 228}, {0.135f, -500.0f, 187}, {0.5f, 1000.0f, 598}};
    for (const Case& c : cases) {
        scroll->edgeMode = ScrollEdgeMode::Unrestricted;
        scroll->velocityKeptPerSecond = c.rate;
        content->SetAnchorOffset(Vec2(0, 0));
        Step();
        scroll->SetVelocity(Vec2(0, c.v0));
        Step(60);
        const float afterASecond = Y();
        const int frames = 60 + FramesUntilStill(2000);
        const float glide = c.v0 / std::log(1.0f / c.rate);
        EXPECT_NEAR(Y(), glide, std::abs(glide) * 0.02f) << c.rate << " " << c.v0;
        EXPECT_EQ(frames, c.frames) << c.rate << " " << c.v0;
        if (c.rate == 0.135f) {
            EXPECT_GT(std::abs(afterASecond), std::abs(Y()) * 0.85f);
        }
        const float rest = Y();
        Step(10);
        EXPECT_EQ(Y(), rest);
    }
}

TEST_F(ScrollViewTest, ADragMovesTheContentByThePointersDeltaInTheViewsSpace) {
    view->SetLocalScale(Vec3(2, 2, 1));  // 2 screen pixels per view unit
    scroll->inertia = false;               // no glide after the release
    Drag(360, 540, 740, 4);
    EXPECT_FLOAT_EQ(Y(), 100.0f);  // from the press, the drag threshold included
    EXPECT_FALSE(scroll->IsDragging());
}

TEST_F(ScrollViewTest, AReleaseKeepsTheDragsRecentVelocity) {
    // 20 px a frame for 30 frames is 1200 units/s; the last tenth of a second weighs most, and
    // the release frame already glides one frame.
    Drag(360, 450, 1050, 30);
    EXPECT_NEAR(scroll->Velocity().y, 1200.0f * std::pow(0.135f, kDt), 1200.0f * 0.02f);
    EXPECT_EQ(scroll->Velocity().x, 0.0f);
    const float released = Y();
    Step();
    EXPECT_GT(Y(), released + 15.0f);  // it glides on
}

TEST_F(ScrollViewTest, AnElasticViewSpringsBackWithoutOvershoot) {
    scroll->elasticity = 0.1f;
    content->SetAnchorOffset(Vec2(0, -150));  // 150 below the top edge: a gap at the top
    std::vector<float> path;
    for (int i = 0; i < 30; ++i) {
        Step();
        path.push_back(Y());
    }
    for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i], path[i - 1]);
    EXPECT_LT(path.back(), 0.0f + 1e-3f);
    EXPECT_GT(path[5], -75.0f);            // past half way within its return time
    EXPECT_NEAR(path.back(), 0.0f, 0.1f);  // home within half a second
    // The far edge too: the content's bottom above the view's bottom.
    content->SetAnchorOffset(Vec2(0, 1700));
    Step(30);
    EXPECT_NEAR(Y(), 1600.0f, 0.1f);
    // Dragged past an edge, an elastic view gives ever less.
    const int f = NextFrame();
    Play(std::to_string(f) + " down 360 500\n" + std::to_string(f + 1) + " move 360 600\n" + std::to_string(f + 2) +
             " move 360 700\n" + std::to_string(f + 3) + " up 360 700\n",
         2);
    const float first = Y() - 1600.0f;
    Step();
    const float second = Y() - 1600.0f - first;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 100.0f);
    EXPECT_LT(second, first);
}

TEST_F(ScrollViewTest, AClampedViewStopsAtItsEdges) {
    scroll->edgeMode = ScrollEdgeMode::Clamped;
    struct Case {
        float from, dragTo;  // pointer y
        float rest;
    };
    // Dragging up past the bottom end, dragging down past the top; then a fling into the end.
    const Case cases[] = {{450, 2450, 1600}, {830, -1170, 0}};
    for (const Case& c : cases) {
        Drag(360, c.from, c.dragTo, 3);
        EXPECT_NEAR(Y(), c.rest, 1e-3f);
        Step(60);
        EXPECT_NEAR(Y(), c.rest, 1e-3f);
    }
    content->SetAnchorOffset(Vec2(0, 1500));
    scroll->SetVelocity(Vec2(0, 3000));
    Step(20);
    EXPECT_NEAR(Y(), 1600.0f, 1e-3f);
    EXPECT_EQ(scroll->Velocity(), Vec2(0.0f));
}

TEST_F(ScrollViewTest, TheValueChangesOncePerFrameInWhichTheContentMoved) {
    scroll->inertia = false;
    Step();
    EXPECT_EQ(changes, 0);
    // Pressed, then five frames of movement: five calls, none for the press or a still frame.
    Drag(360, 500, 600, 5);
    EXPECT_EQ(changes, 5);
    Step(3);
    EXPECT_EQ(changes, 5);
    // A position written by code, and the inertia after it.
    scroll->SetVerticalScrollFraction(0.5f);
    Step();
    EXPECT_EQ(changes, 6);
    scroll->inertia = true;
    scroll->SetVelocity(Vec2(0, 100));
    Step(5);
    EXPECT_EQ(changes, 11);
    // A listener that moves the content has that move reported in the next frame.
    scroll->SetVelocity(Vec2(0.0f));
    bool moved = false;
    scroll->onValueChanged.AddListener([&](Vec2) {
        if (!moved) content->SetAnchorOffset(Vec2(0, 10));
        moved = true;
    });
    content->SetAnchorOffset(Vec2(0, 20));
    Step();
    EXPECT_EQ(changes, 12);
    Step();
    EXPECT_EQ(changes, 13);
    Step();
    EXPECT_EQ(changes, 13);
}

TEST_F(ScrollViewTest, NormalisedPositionsMapTheContentsEdgesOntoTheViews) {
    struct Case {
        float normalized, anchoredY;
    };
    // 0: content bottom at the view's bottom (1600 up); 1: content top at the view's top.
    const Case cases[] = {{0.0f, 1600}, {1.0f, 0}, {0.25f, 1200}};
    for (const Case& c : cases) {
        scroll->SetVerticalScrollFraction(c.normalized);
        EXPECT_NEAR(Y(), c.anchoredY, 1e-3f) << c.normalized;
        EXPECT_NEAR(scroll->VerticalScrollFraction(), c.normalized, 1e-6f);
    }
    // A content no larger than the view has nothing to scroll.
    content->SetSizeOffset(Vec2(400, 300));
    EXPECT_EQ(scroll->VerticalScrollFraction(), 0.0f);
}

TEST_F(ScrollViewTest, ASwitchedOffAxisNeverMoves) {
    scroll->edgeMode = ScrollEdgeMode::Unrestricted;
    scroll->inertia = false;
    scroll->wheelStep = 10;
    const int f = NextFrame();
    Play(std::to_string(f) + " drag 300 500 500 700 2\n" + std::to_string(f + 3) + " move 360 640\n" +
             std::to_string(f + 4) + " scroll 0 2\n",
         6);
    EXPECT_EQ(content->AnchorOffset(), Vec2(0, 200 - 20));  // dragged up 200, wheeled back 2 steps
}

TEST_F(ScrollViewTest, SettingsComeFromSceneDataAndCloneWithTheirContent) {
    const char* doc = R"({"objects": [{"name": "V", "id": "v", "components": [
        {"type": "UiRect", "sizeOffset": [100, 100]},
        {"type": "ScrollView", "content": {"ref": "c"}, "horizontal": false, "edgeMode": 2,
         "elasticity": 0.3, "inertia": false, "velocityKeptPerSecond": 0.5, "wheelStep": 7}],
      "children": [{"name": "C", "id": "c", "components": [{"type": "UiRect", "sizeOffset": [100, 500]}]}]}]})";
    auto roots = SceneData::Parse(doc).Build();
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = roots[0]->FindComponent<ScrollView>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Content(), roots[0]->FindChild("C")->FindComponent<UiRect>());
    EXPECT_FALSE(loaded->horizontal);
    EXPECT_EQ(loaded->edgeMode, ScrollEdgeMode::Clamped);
    EXPECT_FLOAT_EQ(loaded->elasticity, 0.3f);
    EXPECT_FALSE(loaded->inertia);
    EXPECT_FLOAT_EQ(loaded->velocityKeptPerSecond, 0.5f);
    EXPECT_FLOAT_EQ(loaded->wheelStep, 7.0f);
    auto clone = SceneObject::Clone(roots[0]);
    EXPECT_EQ(clone->FindComponent<ScrollView>()->Content(), clone->FindChild("C")->FindComponent<UiRect>());
}

}  // namespace
