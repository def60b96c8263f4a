// The virtual list: shows any number of entries, vertical or horizontal, with only about as many
// item objects as fit in its view (plus one), cloned from a template and reused while it scrolls.
// The list holds no data: a script listener fills an item when it is shown (onItemShow) and is
// told when it is hidden (onItemHide). Modes: endless (isLoop: three copies of the entries laid
// end to end, virtual indices 0..4N), snapping when a fling slows down (isAdsorb), and enlarging
// the items near the view's position (isScale).
//
// Children of the list's object (names exact): "scv_view" (the view, with a scroll view),
// "scv_content" under it (the scrolled content, parent of the items), "pfb_item" under it (the
// template, whose rectangle gives the item size).
//
// Invariants:
// - Every item object is either shown (in m_ActiveList under the index it shows, active) or
//   hidden (in m_HideList, inactive); the list never destroys one, and creates more only when a
//   refresh finds none hidden.
// - Listener calls may re-enter (Init, RollToIndex, RefreshAllItem...): every pass walks a copy
//   of the keys and looks each up again, an item is activated only if it is still shown after
//   onItemShow returns, and a refresh interrupted by a newer one stops (the newer one is whole).
// - Float-to-integer conversions (the count, the window, the pool) are clamped, NaN to 0; a
//   pitch of 0 or less gives an empty window, a pool of one and no snap.
// - The loop wraps by whole periods (N pitches) and a snapping list snaps after every move made
//   while pressed, one snap at a time: a snapped list comes to rest on an item boundary.
// - A destroyed list leaves no handler on the scroll view, kills its tweens and drops its script
//   references.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/lua/ScriptRef.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Math.h"
#include "platform/tween/TweenHandle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"
#include "script/contracts/IListenerContracts.h"

namespace Framework {

enum class EDirection : int32_t { Vertical = 0, Horizontal = 1 };
enum class EAdsorbDirection : int32_t { PositiveDirection = 0, NegativeDirection = 1 };

// One item object of the list and what it was last placed for.
class Item {
public:
    int32_t index = 0;  // the list index shown (a virtual index in loop mode)
    float x = 0.0f;     // local x given in a horizontal list
    float y = 0.0f;     // local y given in a vertical list
    Platform::Handle<Platform::SceneObject> go;
};

// Shown items by list index: a sorted vector, since the shown set is small and scrolling must
// not allocate (its capacity is kept).
class CItemMap {
public:
    using Entry = std::pair<int32_t, ItemPtr>;
    const ItemPtr* Find(int32_t key) const;
    bool Contains(int32_t key) const { return Find(key) != nullptr; }
    void Insert(int32_t key, ItemPtr item);  // replaces an item stored under key
    ItemPtr Take(int32_t key);               // removes and returns (nullptr when absent)
    void Clear() { m_Entries.clear(); }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return m_Entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_Entries.end(); }
    // The keys in order, into out (cleared first).
    void Keys(std::vector<int32_t>& out) const;

private:
    std::vector<Entry> m_Entries;
};

class CUIList : public Platform::Component {
public:
    using Item = Framework::Item;

    CUIList() = default;
    CUIList(const CUIList& other);  // settings only

    bool m_IsInit = false;
    // ---- settings (UI data) ----
    EDirection direction = EDirection::Vertical;  // 方向
    Platform::Vec2 spacing{0.0f};                 // 对象间距
    bool isLoop = false;                          // 无限循环
    bool isAdsorb = false;                        // 是否吸附
    bool isScale = false;                         // 是否缩放
    float adsorbRange = 0.0f;                     // 触发发效果范围，中点是View坐标
    Platform::Vec2 adsorbSize{0.0f};              // 吸附缩放

    EAdsorbDirection mAdsorbDirection = EAdsorbDirection::PositiveDirection;
    Platform::Vec3 m_MousePos{0.0f};
    int32_t m_PoolSize = 0;
    Platform::Handle<Platform::SceneObject> m_View;
    Platform::Handle<Platform::UiRect> m_ViewTransform;
    Platform::Handle<Platform::SceneObject> m_Content;
    Platform::Handle<Platform::UiRect> m_ContentTransform;
    Platform::Handle<Platform::SceneObject> m_Template;
    Platform::Handle<Platform::UiRect> m_TemplateTransform;
    Platform::Handle<Platform::ScrollView> m_ScrollRect;
    CItemMap m_ActiveList;
    std::vector<ItemPtr> m_HideList;  // oldest first
    int32_t m_StartIndex = 0;
    int32_t m_EndIndex = 0;
    float m_ScrollFirstPosition = 0.0f;
    float m_ScrollLastPosition = 0.0f;
    Platform::Vec3 m_LoopVector3{0.0f};
    int32_t m_MaxIndex = 0;
    std::shared_ptr<IUIListListening> m_Listening;
    bool m_IsRolling = false;
    Platform::TweenHandle m_MoveAnim;
    bool m_IsDown = false;
    int m_ReleaseFrame = -1;  // the frame the primary pointer was last released in
    float m_RollSpeed = 500.0f;
    float m_AnimSpeed = 100.0f;
    float m_MaxVelocity = 1000.0f;
    Platform::ScriptFunction valueChangeLuaFunction;
    Platform::ScriptTable valueChangeLuaTable;
    Platform::TweenHandle RollTweener;

    // ---- scripts ----
    // Sets up (or resets) the list for `num` entries with the listener in lt's field "this".
    // False, with one error line and nothing changed, when a child or the scroll view is missing.
    bool Init(float num, const Platform::ScriptTable& lt);
    // The same with the listener given directly (framework code; null for none).
    bool Init(float num, std::shared_ptr<IUIListListening> listener);
    void RefreshItemByItem(int32_t index);
    void RefreshAllItem();
    const CItemMap& activeList() const { return m_ActiveList; }
    void BindValueChangedCallback(const Platform::ScriptFunction& luaFun, const Platform::ScriptTable& lt);
    // Rolls the content so that index comes into view, then calls luaFun(lt) (luaFun() without lt).
    // The list must be initialised.
    void RollToIndex(int32_t index, const Platform::ScriptFunction& luaFun, const Platform::ScriptTable& lt,
                     float time);

    // ---- engine ----
    // The value-changed handler that Init adds to the scroll view.
    void OnValueChanged(Platform::Vec2 pos);
    void Refresh(Platform::Vec2 pos = Platform::Vec2(0.0f));
    // Item objects ever created (shown plus hidden).
    size_t ItemCount() const { return m_ActiveList.size() + m_HideList.size(); }

    static void ReadSettings(CUIList& list, const Platform::ComponentSettings& s);
    std::unique_ptr<Platform::Component> Clone() const override;
    std::string TypeName() const override { return "CUIList"; }

protected:
    void OnUpdate() override;
    void OnDestroy() override;

private:
    bool Vertical() const { return direction == EDirection::Vertical; }
    bool Shifted() const { return !isLoop && (isAdsorb || isScale); }  // items placed from 0, not w/2
    float Pitch() const;  // item size plus spacing along the axis (as last measured)
    void Measure();       // the laid-out sizes of the view, the template and the content
    void InitItem(int32_t index);
    void RefreshContentSize(float num);
    static void SetRectTransformSize(Platform::UiRect& trans, Platform::Vec2 newSize);
    void RecycleItem(int32_t key);
    void AddItemToView(int32_t index);
    void Place(Item& item, int32_t index);
    float ScrollOffset() const;
    void LoopWrap(float b);
    void ComputeWindow(float b);
    void ScalePass();
    void StartSnap();
    void Show(const ItemPtr& item);
    void Hide(const ItemPtr& item);
    void RemoveHandlers();

    struct Handler {
        Platform::Handle<Platform::ScrollView> view;
        Platform::ScrollValueChangedEvent::ListenerId id;
    };
    struct KeyWalk;  // a pass over a copy of the shown keys

    std::vector<Handler> m_Handlers;  // one per Init
    Platform::Vec2 m_ViewSize{0.0f}, m_ItemSize{0.0f}, m_ContentSize{0.0f};
    Platform::ScriptFunction m_RollFunction;
    Platform::ScriptTable m_RollTable;
    uint64_t m_RefreshSerial = 0;  // bumped by every refresh and Init: an older pass stops
    std::deque<std::vector<int32_t>> m_KeyBuffers;  // one per nesting depth, capacity kept
    size_t m_WalkDepth = 0;
};

}  // namespace Framework
