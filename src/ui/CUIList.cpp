#include "ui/CUIList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/Tweens.h"

namespace Framework {

using Platform::Vec2;
using Platform::Vec3;

namespace {

// The listener as a script table: each call goes to the table's function of that name.
class CUIListListeningTable final : public IUIListListening {
public:
    explicit CUIListListeningTable(Platform::ScriptTable table) : m_Table(std::move(table)) {}
    Platform::LuaResult onItemShow(const ItemPtr& item) override { return m_Table.CallMethod("onItemShow", item); }
    Platform::LuaResult onItemHide(const ItemPtr& item) override { return m_Table.CallMethod("onItemHide", item); }
    Platform::LuaResult onItemRefresh(const ItemPtr& item) override { return m_Table.CallMethod("onItemRefresh", item); }

private:
    Platform::ScriptTable m_Table;
};

// Whole numbers from float arithmetic: NaN is 0, the rest saturates at the int32 range.
int32_t ToIndex(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    // In range by now, which the cast needs: converting a double that does not fit is undefined.
    // The fraction is dropped, so 7.9 becomes 7.
    return static_cast<int32_t>(v);
}

// a mod N, with a mod 0 = a (the list's rule for an empty list).
int64_t Mod(int64_t a, int64_t n) { return n == 0 ? a : a % n; }

std::string Decimal(float v) {
    char buffer[32];
    // Gives the shortest text that reads back as the same float, with a decimal point whatever the
    // locale.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

void LogFailure(const Platform::LuaResult& r) {
    // A failed script call is logged and goes no further, so one bad item does not stop a pass.
    if (!r) Platform::Log::Error(r.Describe());
}

}  // namespace

void RegisterCUIListTypes() {
    Platform::ComponentRegistry::Register<CUIList>("CUIList", &CUIList::ReadSettings);
}

// ---- shown items ----

const ItemPtr* CItemMap::Find(int32_t key) const {
    // The entries are kept sorted by key, so this finds the first key not below the wanted one,
    // which may be a different key or the end.
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const Entry& e, int32_t k) { return e.first < k; });
    // The pointer leads into the vector and is invalid after the next Insert or Take. Copy the
    // ItemPtr before calling a listener.
    return it != m_Entries.end() && it->first == key ? &it->second : nullptr;
}

void CItemMap::Insert(int32_t key, ItemPtr item) {
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const Entry& e, int32_t k) { return e.first < k; });
    // A taken key has its item replaced, and the old one then belongs to neither the map nor the
    // pool. Otherwise inserting at this place keeps the order: key 4 goes between 2 and 5.
    if (it != m_Entries.end() && it->first == key) it->second = std::move(item);
    else m_Entries.insert(it, Entry{key, std::move(item)});
}

ItemPtr CItemMap::Take(int32_t key) {
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const Entry& e, int32_t k) { return e.first < k; });
    if (it == m_Entries.end() || it->first != key) return nullptr;
    ItemPtr item = std::move(it->second);
    m_Entries.erase(it);
    return item;
}

void CItemMap::Keys(std::vector<int32_t>& out) const {
    // Clearing keeps the buffer's capacity, which is what lets a repeated walk run without
    // allocating.
    out.clear();
    for (const Entry& e : m_Entries) out.push_back(e.first);
}

// A copy of the shown keys for one pass; nested passes (listener re-entry) get buffers of
// their own, kept for reuse so a pass allocates nothing once warm.
// A walk stops as soon as its list is gone (a listener may destroy it at once).
struct CUIList::KeyWalk {
    explicit KeyWalk(CUIList& list) : m_List(&list) {
        if (list.m_KeyBuffers.size() <= list.m_WalkDepth) list.m_KeyBuffers.emplace_back();
        // The depth counts the walks in progress: the outer one uses buffer 0, and one begun by a
        // listener inside it uses buffer 1.
        keys = &list.m_KeyBuffers[list.m_WalkDepth++];
        list.m_ActiveList.Keys(*keys);
    }
    ~KeyWalk() {
        // Walks end in the reverse order of their start, so lowering the depth releases this
        // walk's buffer. The handle is asked first because the list may have been destroyed
        // meanwhile.
        if (CUIList* list = m_List.Get()) --list->m_WalkDepth;
    }
    KeyWalk(const KeyWalk&) = delete;
    KeyWalk& operator=(const KeyWalk&) = delete;
    std::vector<int32_t>* keys;

private:
    Platform::Handle<CUIList> m_List;
};

// ---- set-up ----

CUIList::CUIList(const CUIList& other)
    : Component(other),
      direction(other.direction),
      spacing(other.spacing),
      isLoop(other.isLoop),
      isAdsorb(other.isAdsorb),
      isScale(other.isScale),
      adsorbRange(other.adsorbRange),
      adsorbSize(other.adsorbSize) {}

// The copy constructor carries over the settings alone, so a clone needs its own Init before it
// shows anything.
std::unique_ptr<Platform::Component> CUIList::Clone() const { return std::make_unique<CUIList>(*this); }

void CUIList::ReadSettings(CUIList& list, const Platform::ComponentSettings& s) {
    // A missing direction does not keep the present value as the other settings do: it reads as 0,
    // and whatever is not 1 means vertical.
    list.direction = s.Int("direction", 0) == 1 ? EDirection::Horizontal : EDirection::Vertical;
    list.spacing = s.Vector2("spacing", list.spacing);
    list.isLoop = s.Bool("isLoop", list.isLoop);
    list.isAdsorb = s.Bool("isAdsorb", list.isAdsorb);
    list.isScale = s.Bool("isScale", list.isScale);
    list.adsorbRange = s.Float("adsorbRange", list.adsorbRange);
    list.adsorbSize = s.Vector2("adsorbSize", list.adsorbSize);
}

bool CUIList::Init(float num, const Platform::ScriptTable& lt) {
    // The listener is the table stored in lt under "this", not lt itself. Without it the list
    // still scrolls, with nobody filling the items.
    Platform::ScriptTable listener = lt.Table("this");
    return Init(num, listener ? std::make_shared<CUIListListeningTable>(listener) : nullptr);
}

bool CUIList::Init(float num, std::shared_ptr<IUIListListening> listener) {
    // Everything is found before anything changes, so a list missing a part stays as it was.
    Platform::Handle<Platform::SceneObject> view = Object().FindChild("scv_view");
    Platform::Handle<Platform::SceneObject> content = view ? view->FindChild("scv_content") : nullptr;
    Platform::Handle<Platform::SceneObject> templ = view ? view->FindChild("pfb_item") : nullptr;
    Platform::ScrollView* scroll = view ? view->FindComponent<Platform::ScrollView>() : nullptr;
    const char* missing = !view ? "scv_view" : !content ? "scv_content" : !templ ? "pfb_item" : nullptr;
    if (missing) {
        Platform::Log::Error("CUIList Error : " + Name() + " has no child " + missing);
        return false;
    }
    Platform::UiRect* viewRect = view->FindComponent<Platform::UiRect>();
    Platform::UiRect* contentRect = content->FindComponent<Platform::UiRect>();
    Platform::UiRect* templateRect = templ->FindComponent<Platform::UiRect>();
    if (!scroll || !viewRect || !contentRect || !templateRect) {
        Platform::Log::Error("CUIList Error : " + Name() +
                             (!scroll ? " has no scroll view on scv_view" : " has a child without a UI rectangle"));
        return false;
    }
    if (!std::isfinite(num) || num < 0.0f) {
        Platform::Log::Warning("CUIList Warning : " + Name() + " entry count " + Decimal(num) + " taken as 0");
        num = 0.0f;
    }
    ++m_RefreshSerial;  // a pass running below this call (a listener calling Init) stops

    // 1. Hide every shown item, silently.
    if (m_IsInit) {
        for (const auto& [key, item] : m_ActiveList) {
            if (item->go) item->go->SetSwitchedOn(false);
            m_HideList.push_back(item);
        }
        m_ActiveList.Clear();
    } else {
        m_IsInit = true;
    }
    // 2. The listener.
    m_Listening = std::move(listener);
    // 3. The parts.
    m_View = view;
    m_ViewTransform = Platform::Handle<Platform::UiRect>(viewRect);
    m_Content = content;
    m_ContentTransform = Platform::Handle<Platform::UiRect>(contentRect);
    m_Template = templ;
    m_TemplateTransform = Platform::Handle<Platform::UiRect>(templateRect);
    m_Template->SetSwitchedOn(false);
    m_ScrollRect = Platform::Handle<Platform::ScrollView>(scroll);
    Measure();
    // 4. One more value-changed handler; it does nothing once this list is gone.
    const Platform::Handle<CUIList> self(this);
    m_Handlers.push_back(Handler{m_ScrollRect, scroll->onValueChanged.AddListener([self](Vec2 pos) {
                                     if (CUIList* list = self.Get()) list->OnValueChanged(pos);
                                 })});
    // 5.
    if (!isLoop && (isScale || isAdsorb)) scroll->edgeMode = Platform::ScrollEdgeMode::Clamped;
    // 6.
    m_MaxIndex = ToIndex(num);
    // 7. The pool: what fits in the view, plus one.
    const Vec2 viewSize = viewRect->Size();
    const Vec2 itemSize = templateRect->Size();
    const float poolPitch = Vertical() ? itemSize.y + spacing.y : itemSize.x;  // horizontal: no spacing
    const int32_t k = poolPitch > 0.0f && Pitch() > 0.0f
                          ? ToIndex(std::ceil(static_cast<double>(Vertical() ? viewSize.y : viewSize.x) / poolPitch))
                          : 0;
    m_PoolSize = k < std::numeric_limits<int32_t>::max() ? k + 1 : k;
    m_EndIndex = k;
    scroll->horizontal = !Vertical();
    scroll->vertical = Vertical();
    // 8.
    RefreshContentSize(num);
    // 9.
    for (int32_t i = 0; i < m_PoolSize; ++i)
        if (static_cast<int64_t>(m_HideList.size()) < m_PoolSize) InitItem(i);
    // 10.
    Refresh();
    return true;
}

// The distance from one entry to the next: an item of 90 with spacing 10 gives 100. It can be zero
// or negative, so code that divides by it tests for > 0 first.
float CUIList::Pitch() const { return Vertical() ? m_ItemSize.y + spacing.y : m_ItemSize.x + spacing.x; }

// Takes the sizes once per pass, so that Place, ScrollOffset, LoopWrap and ComputeWindow agree
// with one another. The three rectangle handles must be alive.
void CUIList::Measure() {
    m_ViewSize = m_ViewTransform->Size();
    m_ItemSize = m_TemplateTransform->Size();
    m_ContentSize = m_ContentTransform->Size();
}

void CUIList::InitItem(int32_t index) {
    auto item = std::make_shared<Item>();
    item->go = Platform::SceneObject::Clone(m_Template, m_Content);
    item->index = index;
    m_HideList.push_back(std::move(item));
}

void CUIList::SetRectTransformSize(Platform::UiRect& trans, Vec2 newSize) {
    // The difference is taken before either offset changes, since both corrections need the old
    // size.
    const Vec2 d = newSize - trans.Size();
    const Vec2 pivot = trans.Pivot();
    // The growth is shared out around the pivot. Growing by 200 with pivot 0.5 moves both edges
    // out by 100; with pivot 1 the lower edge takes the whole 200 and the upper one stays.
    trans.SetOffsetMin(trans.OffsetMin() - d * pivot);
    trans.SetOffsetMax(trans.OffsetMax() + d * (Vec2(1.0f) - pivot));
}

void CUIList::RefreshContentSize(float num) {
    // n counts the laid-out entries and a those of one copy: looping over 5 entries gives n = 15
    // and a = 5. Without looping a is not used.
    const float n = isLoop ? 3.0f * num : num;
    const float a = n / 3.0f;
    const Vec2 view = m_ViewTransform->Size();
    const Vec2 item = m_TemplateTransform->Size();
    Platform::UiRect& content = *m_ContentTransform;
    Platform::SceneObject& object = *m_Content;
    if (Vertical()) {
        const float pitch = item.y + spacing.y;
        SetRectTransformSize(content, Vec2(content.Size().x, n * pitch));
        if (isLoop) {
            // These are the offsets at which LoopWrap jumps. With 5 entries, pitch 100, no spacing
            // and a view of 400, they are 500 - 400 = 100 and 1000, and the content starts at y =
            // 500 + 200 = 700, the head of the middle copy.
            m_ScrollFirstPosition = a * pitch - spacing.y - view.y;
            m_ScrollLastPosition = 2.0f * a * pitch - spacing.y;
            m_LoopVector3.x = 0.0f;
            m_LoopVector3.y = a * pitch + view.y / 2.0f;
            object.SetLocalPosition(m_LoopVector3);
        }
        // The axis that does not scroll is held at zero, with or without looping.
        Vec3 p = object.LocalPosition();
        object.SetLocalPosition(Vec3(0.0f, p.y, p.z));
    } else {
        const float pitch = item.x + spacing.x;
        SetRectTransformSize(content, Vec2(n * pitch, content.Size().y));
        if (isLoop) {
            // Half a view more than the vertical bounds, because a horizontal loop compares them
            // with -p.x, from which ScrollOffset has not taken half the view. The same numbers
            // give 300 and 1200.
            m_ScrollFirstPosition = a * pitch - spacing.x - view.x / 2.0f;
            m_ScrollLastPosition = 2.0f * a * pitch - spacing.x + view.x / 2.0f;
            m_LoopVector3.y = 0.0f;
            m_LoopVector3.x = -(a * pitch + view.x / 2.0f);
            // Adsorbing and scaling lists start half an item further along; StartSnap uses the
            // same half item in its target.
            if (isAdsorb || isScale) m_LoopVector3.x -= item.x / 2.0f;
            object.SetLocalPosition(m_LoopVector3);
        }
        Vec3 p = object.LocalPosition();
        object.SetLocalPosition(Vec3(p.x, 0.0f, p.z));
    }
}

// ---- refresh ----

void CUIList::Place(Item& item, int32_t index) {
    const Vec2 size = m_ItemSize;
    if (Vertical()) {
        const float pitch = size.y + spacing.y;
        // With size 100, spacing 10 and index 2 the shifted form gives -220 and the other -270,
        // half an item further. The index is used as it is, not reduced to an entry, so in a loop
        // of 5 index 7 lands in the second copy.
        item.y = Shifted() ? -pitch * static_cast<float>(index) : -(size.y / 2.0f + pitch * static_cast<float>(index));
        if (item.go) item.go->SetLocalPosition(Vec3(0.0f, item.y, 0.0f));
    } else {
        const float pitch = size.x + spacing.x;
        item.x = Shifted() ? pitch * static_cast<float>(index) : size.x / 2.0f + pitch * static_cast<float>(index);
        if (item.go) item.go->SetLocalPosition(Vec3(item.x, 0.0f, 0.0f));
    }
}

float CUIList::ScrollOffset() const {
    const Vec3 p = m_Content->LocalPosition();
    const Vec2 view = m_ViewSize;
    const Vec2 item = m_ItemSize;
    // How far the view's leading edge has moved into the content. With a view of 400 and no shift,
    // y = 200 is offset 0 and y = 350 is offset 150.
    if (Vertical()) return p.y - view.y / 2.0f + (Shifted() ? item.y / 2.0f : 0.0f);
    // Left raw for the comparison in LoopWrap; Refresh takes half the view off afterwards.
    if (isLoop) return -p.x;
    if (isAdsorb || isScale) return -p.x - view.x / 2.0f + (item.x + spacing.x) / 2.0f;
    return -view.x / 2.0f - p.x;
}

// The jump is whole periods of the loop (N pitches): the content shows the same entries at the
// same places within the view, and a snapped list stays on an item boundary.
void CUIList::LoopWrap(float b) {
    // Nothing to wrap around, and no length to divide by.
    if (m_MaxIndex == 0 || !(Pitch() > 0.0f)) return;
    const float period = Pitch() * static_cast<float>(m_MaxIndex);
    // Periods to go back (positive) or forward (negative) until the offset is inside the range;
    // the range is a whole period plus the view long, so one period is enough after any step
    // short of a period.
    float periods = 0.0f;
    if (b > m_ScrollLastPosition) periods = std::ceil((b - m_ScrollLastPosition) / period);
    else if (b < m_ScrollFirstPosition) periods = -std::ceil((m_ScrollFirstPosition - b) / period);
    if (periods == 0.0f || !std::isfinite(periods)) return;
    Platform::ScrollView& scroll = *m_ScrollRect;
    const Vec2 velocity = scroll.Velocity();
    Vec3 p = m_Content->LocalPosition();
    if (Vertical()) {
        p.y -= periods * period;  // the offset grows with y
        scroll.SetVelocity(Vec2(velocity.x, std::clamp(velocity.y, -m_MaxVelocity, m_MaxVelocity)));
    } else {
        p.x += periods * period;  // and shrinks with x
        scroll.SetVelocity(Vec2(std::clamp(velocity.x, -m_MaxVelocity, m_MaxVelocity), velocity.y));
    }
    m_Content->SetLocalPosition(p);
}

void CUIList::ComputeWindow(float b) {
    const float pitch = Pitch();
    // Negated so that a NaN pitch also ends in an empty window.
    if (!(pitch > 0.0f)) {
        m_StartIndex = m_EndIndex = 0;
        return;
    }
    const double extent = Vertical() ? m_ViewSize.y : m_ViewSize.x;
    // The end is exclusive. Pitch 100, offset 250 and a view of 400 give floor(2.5) = 2 and
    // ceil(6.5) = 7, so indices 2 to 6. Pulled beyond the start, offset -30 gives -1, which is
    // raised to 0.
    m_StartIndex = std::max(0, ToIndex(std::floor(static_cast<double>(b) / pitch)));
    m_EndIndex = ToIndex(std::ceil((static_cast<double>(b) + extent) / pitch));
    if (!isLoop && m_EndIndex > m_MaxIndex) m_EndIndex = m_MaxIndex;
    // Computed in 64 bits because four times a large entry count overflows int32. For an empty
    // loop the limit is 0, so the window shows nothing.
    const int64_t loopEnd = 4 * static_cast<int64_t>(m_MaxIndex);
    if (isLoop && m_EndIndex > loopEnd) m_EndIndex = static_cast<int32_t>(loopEnd);
}

void CUIList::Refresh(Vec2) {
    // Before Init, or once one of the parts has been destroyed, there is nothing to work on.
    if (!m_IsInit || !m_Content || !m_ContentTransform || !m_ViewTransform || !m_TemplateTransform || !m_ScrollRect)
        return;
    // Each pass takes a new number. If a listener starts another Refresh, the outer pass sees the
    // number changed and stops, since its window is out of date.
    const uint64_t serial = ++m_RefreshSerial;
    const Platform::Handle<CUIList> self(this);  // a listener may destroy the list at once
    Measure();
    // 1-2. The offset, and the loop's jump back into the middle copy.
    float b = ScrollOffset();
    if (isLoop) {
        LoopWrap(b);
        const Vec3 p = m_Content->LocalPosition();
        // Read again because LoopWrap may have moved the content. The window takes the plain
        // offset here, without the half item that ScrollOffset can add.
        b = Vertical() ? p.y - m_ViewSize.y / 2.0f : -(p.x + m_ViewSize.x / 2.0f);
    }
    // 3-4. The window.
    ComputeWindow(b);
    const int64_t n = m_MaxIndex;
    // A looping window longer than the entries shows each of its virtual indices once, keyed
    // by index: the remainder test below cannot tell two copies of an entry apart.
    const bool wide = isLoop && n > 0 && static_cast<int64_t>(m_EndIndex) - m_StartIndex > n;
    // 5. Recycle what left the window.
    {
        KeyWalk walk(*this);
        const int64_t s = Mod(m_StartIndex, n);
        // At the end of a list of 20 the exclusive end is 20, whose remainder is 0, and the test
        // below would then keep nothing; n itself is used instead. Further up, a window of 2 to 7
        // gives s = 2 and e = 7.
        const int64_t e = !isLoop && m_EndIndex == m_MaxIndex ? n : Mod(m_EndIndex, n);
        for (int32_t key : *walk.keys) {
            const ItemPtr* found = m_ActiveList.Find(key);
            if (!found) continue;  // gone during a listener call
            const int64_t r = Mod((*found)->index, n);
            const bool keep = wide ? key >= m_StartIndex && key < m_EndIndex : s <= r && r < e;
            if (keep) continue;
            RecycleItem(key);
            if (!self || serial != m_RefreshSerial) return;  // a listener refreshed or re-initialised
        }
    }
    // 6. Show what entered it.
    for (int32_t i = m_StartIndex; i < m_EndIndex; ++i) {
        AddItemToView(i);
        if (!self || serial != m_RefreshSerial) return;
    }
    // 7.
    if (isScale) ScalePass();
}

void CUIList::AddItemToView(int32_t index) {
    const int64_t n = m_MaxIndex;
    const bool wide = isLoop && n > 0 && static_cast<int64_t>(m_EndIndex) - m_StartIndex > n;
    // 1. Re-key: a shown item of the same entry moves to this index (the loop's jump by N).
    // Of several, the last is kept and the others are hidden, so none is overwritten. Without
    // looping (or in a wide loop window) the only match is an item already under this index.
    ItemPtr found;
    if (!isLoop || wide) {
        if (const ItemPtr* item = m_ActiveList.Find(index)) found = *item;
    } else {
        KeyWalk walk(*this);
        const uint64_t serial = m_RefreshSerial;
        const Platform::Handle<CUIList> self(this);
        // Looping over 5 entries, index 7 has remainder 2, so an item shown under key 2 is taken
        // over for key 7 and the listener need not fill it again.
        const int64_t remainder = Mod(index, n);
        int32_t last = 0;
        bool any = false;
        for (int32_t key : *walk.keys)
            if (Mod(key, n) == remainder) last = key, any = true;
        for (int32_t key : *walk.keys) {
            if (!any || key == last || Mod(key, n) != remainder) continue;
            RecycleItem(key);
            if (!self || serial != m_RefreshSerial) return;
        }
        // Taken out under the old key and put in under the new one. The item's own index field
        // keeps its earlier value; its remainder is the same, and Refresh compares remainders when
        // the window is not wide.
        if (any) found = m_ActiveList.Take(last);
        if (found) m_ActiveList.Insert(index, found);
    }
    // 2. Found: move it; it keeps its name, stays active and is not shown again.
    if (found) {
        Place(*found, index);
        return;
    }
    // 3. A hidden item (a new one when none is left), shown for this index.
    if (m_HideList.empty()) InitItem(index);
    // Recycled items join at the back and are taken from the front, so the one hidden longest is
    // used first.
    ItemPtr item = m_HideList.front();
    m_HideList.erase(m_HideList.begin());
    // The index and the map entry must be set before Show, which looks the item up by its index.
    item->index = index;
    m_ActiveList.Insert(index, item);
    char name[16] = "item";
    // An int32 takes at most 11 characters, sign included, and 12 are free after "item". The
    // string is built from the range, so no terminator is needed.
    auto [end, ec] = std::to_chars(name + 4, name + sizeof name, index);
    if (item->go) item->go->SetName(std::string(name, ec == std::errc() ? end : name + 4));
    Place(*item, index);
    Show(item);
}

void CUIList::Show(const ItemPtr& item) {
    if (m_Listening) {
        const Platform::Handle<CUIList> self(this);
        // Hold the listener: the call may replace it (Init from inside onItemShow).
        std::shared_ptr<IUIListListening> listener = m_Listening;
        LogFailure(listener->onItemShow(item));
        if (!self) return;
    }
    // Activated after the fill, and only while still shown (a listener may have re-initialised).
    const ItemPtr* shown = m_ActiveList.Find(item->index);
    if (shown && *shown == item && item->go) item->go->SetSwitchedOn(true);
}

void CUIList::Hide(const ItemPtr& item) {
    if (!m_Listening) return;
    std::shared_ptr<IUIListListening> listener = m_Listening;
    LogFailure(listener->onItemHide(item));
}

void CUIList::RecycleItem(int32_t key) {
    ItemPtr item = m_ActiveList.Take(key);
    if (!item) return;
    if (item->go) item->go->SetSwitchedOn(false);
    m_HideList.push_back(item);
    Hide(item);
}

void CUIList::ScalePass() {
    const bool vertical = Vertical();
    // Taken in world space, like the item positions below, since view and items have different
    // parents.
    const float c = vertical ? m_View->Position().y : m_View->Position().x;
    for (const auto& [key, item] : m_ActiveList) {
        if (!item->go) continue;
        const Vec3 world = item->go->Position();
        const float p = vertical ? world.y : world.x;
        // Strict on both sides, so a range of 0 lets no item in and the divisions below cannot be
        // by zero.
        if (c - adsorbRange < p && p < c + adsorbRange) {
            // Largest at the centre and fading to nothing at the range's edge. With range 100,
            // size 0.5 and an item 25 away, d is 75 and the scale 1 + 0.5 * 0.75 = 1.375.
            const float d = adsorbRange - std::abs(p - c);
            item->go->SetLocalScale(Vec3(1.0f + adsorbSize.x * d / adsorbRange, 1.0f + adsorbSize.y * d / adsorbRange, 1.0f));
        } else {
            // Needed because the objects are reused: an enlarged item that moves out of range
            // would otherwise keep its size.
            item->go->SetLocalScale(Vec3(1.0f));
        }
    }
}

void CUIList::RefreshItemByItem(int32_t index) {
    if (!m_Listening) return;
    // The index is the key in the window, not the entry: in a loop of 5, entry 2 may be shown
    // under 7 and is then found by 7. An index that is not shown is ignored.
    const ItemPtr* item = m_ActiveList.Find(index);
    if (!item) return;
    ItemPtr held = *item;
    std::shared_ptr<IUIListListening> listener = m_Listening;
    LogFailure(listener->onItemShow(held));
}

void CUIList::RefreshAllItem() {
    if (!m_Listening) return;
    const Platform::Handle<CUIList> self(this);
    KeyWalk walk(*this);
    for (int32_t key : *walk.keys) {
        // Looked up afresh for each key, since an earlier listener call may have hidden the item
        // or cleared the listener.
        const ItemPtr* item = m_ActiveList.Find(key);
        if (!item || !m_Listening) continue;
        ItemPtr held = *item;
        // Fetched in every round, so a listener replaced during the walk serves the remaining
        // items, and held so that it outlives its own call.
        std::shared_ptr<IUIListListening> listener = m_Listening;
        LogFailure(listener->onItemShow(held));
        if (!self) return;
    }
}

// ---- scrolling, snapping, rolling ----

void CUIList::BindValueChangedCallback(const Platform::ScriptFunction& luaFun, const Platform::ScriptTable& lt) {
    valueChangeLuaFunction = luaFun;
    valueChangeLuaTable = lt;
}

void CUIList::OnValueChanged(Vec2 pos) {
    if (valueChangeLuaTable && valueChangeLuaFunction) {
        const Platform::Handle<CUIList> self(this);
        Platform::ScriptFunction fn = valueChangeLuaFunction;
        const Platform::LuaResult r = fn.Call(valueChangeLuaTable);
        if (!r) {
            Platform::Log::Error(r.Describe());
            return;  // the next movement calls it again
        }
        if (!self) return;
    }
    if (!m_ScrollRect) return;
    const Vec2 velocity = m_ScrollRect->Velocity();
    // A move while pressed (or in the frame of the release) counts too: a drag released in the
    // frame it last moved has no speed left, and a snap stopped by a press would otherwise leave
    // the content between two items.
    const bool pressed = m_IsDown || m_ReleaseFrame == Platform::Time::FrameCount();
    if ((Vertical() ? velocity.y : velocity.x) != 0.0f || pressed) m_IsRolling = true;
    if (m_IsDown && !m_MoveAnim.IsNull()) m_MoveAnim.Kill();
    Refresh(pos);
}

void CUIList::OnUpdate() {
    Platform::Input& input = Platform::Input::Current();
    if (input.GetMouseButtonDown(0)) {
        m_IsDown = true;
        m_MousePos = Vec3(input.MouseX(), input.MouseY(), 0.0f);
    }
    if (input.GetMouseButtonUp(0)) {
        m_IsDown = false;
        m_ReleaseFrame = Platform::Time::FrameCount();
        if (!Vertical())
            mAdsorbDirection = input.MouseX() < m_MousePos.x ? EAdsorbDirection::PositiveDirection
                                                             : EAdsorbDirection::NegativeDirection;
    }
    if (!isAdsorb || !m_IsRolling || m_IsDown) return;
    StartSnap();
}

void CUIList::StartSnap() {
    if (!m_ScrollRect || !m_Content || !m_ViewTransform || !m_TemplateTransform || !m_ContentTransform) return;
    Measure();
    if (!(Pitch() > 0.0f)) return;
    Platform::ScrollView& scroll = *m_ScrollRect;
    const Vec2 velocity = scroll.Velocity();
    const Vec3 p = m_Content->LocalPosition();
    const Vec2 view = m_ViewTransform->Size();
    const Vec2 item = m_TemplateTransform->Size();
    float target = 0.0f;
    float duration = 0.0f;
    if (Vertical()) {
        if (!(std::abs(velocity.y) < m_RollSpeed)) return;
        Platform::Log::Info(Name() + Decimal(velocity.y));
        m_IsRolling = false;
        mAdsorbDirection = velocity.y > 0.0f ? EAdsorbDirection::PositiveDirection : EAdsorbDirection::NegativeDirection;
        scroll.SetVelocity(Vec2(0.0f));
        const float pitch = item.y + spacing.y;
        const float q = std::abs(p.y) / pitch;
        const float k = mAdsorbDirection == EAdsorbDirection::PositiveDirection ? std::ceil(q) : std::floor(q);
        target = isLoop ? k * pitch + view.y / 2.0f : k * pitch;
        m_LoopVector3.y = target;
        if (isLoop)
            duration = target < p.y ? std::abs(p.y - target) / m_AnimSpeed : (target - p.y + view.y / 2.0f) / m_AnimSpeed;
        else
            duration = target < p.y ? (view.y + item.y) / 2.0f / m_AnimSpeed
                                    : std::abs(target - p.y + view.y / 2.0f + item.y / 2.0f) / m_AnimSpeed;
    } else {
        if (!(std::abs(velocity.x) < m_RollSpeed)) return;
        m_IsRolling = false;
        scroll.SetVelocity(Vec2(0.0f));
        const float pitch = item.x + spacing.x;
        const float q = (std::abs(p.x) - view.x / 2.0f) / pitch;
        const float k = mAdsorbDirection == EAdsorbDirection::PositiveDirection ? std::ceil(q) : std::floor(q);
        target = -(k * pitch + view.x / 2.0f - item.x / 2.0f);
        if (!isLoop) target -= item.x / 2.0f;
        m_LoopVector3.x = target;
        duration = std::abs(target - p.x) / m_AnimSpeed;
    }
    m_MoveAnim.Kill();  // a snap still running would pull the content on towards its own target
    m_MoveAnim = Platform::TweenLocalPosition(m_Content, m_LoopVector3, duration);
}

void CUIList::RollToIndex(int32_t index, const Platform::ScriptFunction& luaFun, const Platform::ScriptTable& lt,
                          float time) {
    if (!m_ScrollRect || !m_ContentTransform || !m_ViewTransform || !m_TemplateTransform) return;
    m_ScrollRect->SetVelocity(Vec2(0.0f));
    m_IsRolling = false;  // else an adsorbing list in a fling snaps next frame over the roll
    if (!RollTweener.IsNull()) {
        RollTweener.Kill();
        RollTweener = Platform::TweenHandle();
    }
    const Vec2 view = m_ViewTransform->Size();
    const Vec2 item = m_TemplateTransform->Size();
    const Vec2 content = m_ContentTransform->Size();
    Platform::UiRect* rect = m_ContentTransform.Get();
    if (Vertical()) {
        float p = (item.y + spacing.y) * static_cast<float>(index);
        if (p < view.y / 2.0f) p = view.y / 2.0f;
        else if (p > content.y - view.y) p = content.y - view.y;
        RollTweener = Platform::TweenAnchorOffsetY(rect, p, time);
    } else {
        // Leftwards: the content goes left to bring later entries in (positions grow rightwards).
        float p = (item.x + spacing.x) * static_cast<float>(index);
        if (p < view.x / 2.0f) p = view.x / 2.0f;
        else if (p > content.x - view.x / 2.0f) p = content.x - view.x / 2.0f;
        RollTweener = Platform::TweenAnchorOffsetX(rect, -p, time);
    }
    m_RollFunction = luaFun;
    m_RollTable = lt;
    const Platform::Handle<CUIList> self(this);
    const Platform::TweenHandle roll = RollTweener;
    RollTweener.OnComplete([self, roll] {
        CUIList* list = self.Get();
        if (!list) return;
        // Cleared before the script runs, so a roll it starts stays in RollTweener.
        if (list->RollTweener == roll) list->RollTweener = Platform::TweenHandle();
        Platform::ScriptFunction fn = std::move(list->m_RollFunction);
        Platform::ScriptTable table = std::move(list->m_RollTable);
        list->m_RollFunction.Reset();
        list->m_RollTable.Reset();
        if (!fn) return;
        const Platform::LuaResult r = table ? fn.Call(table) : fn.Call();
        if (!r) Platform::Log::Error(r.Describe());
    });
}

void CUIList::RemoveHandlers() {
    // A view may be gone already, and its handlers with it; the others are found by the id from
    // AddListener.
    for (const Handler& h : m_Handlers)
        if (Platform::ScrollView* view = h.view.Get()) view->onValueChanged.RemoveListener(h.id);
    m_Handlers.clear();
}

void CUIList::OnDestroy() {
    // Handlers and tweens go first, so nothing still calls in while the script references are
    // released.
    RemoveHandlers();
    m_MoveAnim.Kill();
    RollTweener.Kill();
    m_Listening.reset();
    valueChangeLuaFunction.Reset();
    valueChangeLuaTable.Reset();
    m_RollFunction.Reset();
    m_RollTable.Reset();
}

}  // namespace Framework
