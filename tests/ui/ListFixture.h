// A virtual list built as UI data would build it: the list object, "scv_view" (a view centred on
// its origin, with a scroll view), "scv_content" (hung from the view's top edge for a vertical
// list; anchored at the view's centre with its left edge at the view's for a horizontal one) and
// "pfb_item".
// The listener records every call in order ("show 3", "hide 7").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"
#include "ui/CUIList.h"

namespace ListTest {

using namespace Platform;
using Framework::CUIList;
using Framework::ItemPtr;

constexpr float kDt = 1.0f / 60.0f;

class RecordingListener : public Framework::IUIListListening {
public:
    LuaResult onItemShow(const ItemPtr& item) override {
        calls.push_back("show " + std::to_string(item->index));
        if (onShow) onShow(item);
        return {};
    }
    LuaResult onItemHide(const ItemPtr& item) override {
        calls.push_back("hide " + std::to_string(item->index));
        return {};
    }
    LuaResult onItemRefresh(const ItemPtr&) override { return {}; }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> calls;
    std::function<void(const ItemPtr&)> onShow;
};

struct ListShape {
    Framework::EDirection direction = Framework::EDirection::Vertical;
    Vec2 view{400, 400};
    Vec2 item{100, 100};
    Vec2 spacing{0, 0};
    bool loop = false, adsorb = false, scale = false;
};

class ListFixture : public ::testing::Test {
protected:
    CUIList* Make(const ListShape& shape) {
        root = SceneObject::Create("List");
        list = root->AddComponent<CUIList>();
        list->direction = shape.direction;
        list->spacing = shape.spacing;
        list->isLoop = shape.loop;
        list->isAdsorb = shape.adsorb;
        list->isScale = shape.scale;
        view = SceneObject::Create("scv_view");
        view->SetParent(root, false);
        view->AddComponent<UiRect>()->SetSizeOffset(shape.view);
        scroll = view->AddComponent<ScrollView>();
        auto contentObject = SceneObject::Create("scv_content");
        contentObject->SetParent(view, false);
        content = contentObject->AddComponent<UiRect>();
        if (shape.direction == Framework::EDirection::Vertical) {
            content->SetAnchors(Vec2(0.5f, 1), Vec2(0.5f, 1));
            content->SetPivot(Vec2(0.5f, 1));
            content->SetSizeOffset(Vec2(shape.view.x, 0));
            content->SetAnchorOffset(Vec2(0, 0));
        } else {
            content->SetPivot(Vec2(0, 0.5f));
            content->SetSizeOffset(Vec2(0, shape.view.y));
            content->SetAnchorOffset(Vec2(-shape.view.x / 2, 0));  // left edge at the view's
        }
        scroll->SetContent(content);
        auto templ = SceneObject::Create("pfb_item");
        templ->SetParent(view, false);
        templ->AddComponent<UiRect>()->SetSizeOffset(shape.item);
        return list;
    }
    // Init with the recording listener.
    void Init(float count) { ASSERT_TRUE(list->Init(count, listener)); }
    Vec3 ContentPosition() const { return content->Object().LocalPosition(); }
    void SetContentY(float y) { content->Object().SetLocalPosition(Vec3(0, y, 0)); }
    void SetContentX(float x) { content->Object().SetLocalPosition(Vec3(x, 0, 0)); }
    void Step(int frames = 1) { Engine::Current().StepFrames(frames, kDt); }

    std::vector<int> ShownKeys() const {
        std::vector<int> keys;
        for (auto& [key, item] : list->m_ActiveList) keys.push_back(key);
        return keys;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; ++i) out.push_back(i);
        return out;
    }
    // Every item object is shown (active, under its key) or hidden (inactive), never both, and
    // every clone under the content is one of them.
    void ExpectConsistent() const {
        size_t active = 0;
        for (auto& [key, item] : list->m_ActiveList) {
            EXPECT_TRUE(item->go->SwitchedOn()) << key;
            for (auto& hidden : list->m_HideList) EXPECT_NE(hidden, item) << key;
            ++active;
        }
        for (auto& hidden : list->m_HideList) EXPECT_FALSE(hidden->go->SwitchedOn());
        EXPECT_EQ(content->Object().ChildCount(), active + list->m_HideList.size());
    }

    Handle<SceneObject> root, view;
    CUIList* list = nullptr;
    ScrollView* scroll = nullptr;
    UiRect* content = nullptr;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

}  // namespace ListTest
