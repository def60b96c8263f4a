// Script view of the virtual list and of the scroll view it drives:
//   local list = obj:FindComponent('CUIList')
//   list:Init(1000, owner)               -- owner.this is the listener (onItemShow, onItemHide)
//   for index, item in pairs(list.activeList) do print(index, item.index, item.go.name) end
//   list:RollToIndex(40, function(owner) end, owner, 0.5)
#include "platform/lua/LuaBind.h"
#include "platform/lua/ScriptRef.h"
#include "platform/ui/ScrollView.h"
#include "ui/CUIList.h"

namespace Platform::Lua {

// The shown items as a table from list index to item.
template <>
struct Traits<Framework::CItemMap> {
    // Leaves one new table on the Lua stack. It is a snapshot: items shown or hidden later do not
    // change a table that a script already holds.
    static void Push(lua_State* L, const Framework::CItemMap& items) {
        // The array part gets no room because the keys are list indices, which need not start at
        // 1. Sizing the hash part for all items avoids regrowing it during the loop.
        lua_createtable(L, 0, static_cast<int>(items.size()));
        for (const auto& [key, item] : items) {
            Traits<Framework::ItemPtr>::Push(L, item);
            // The item just pushed is on top with the table below it at -2. lua_rawseti pops the
            // item, so the table is on top again for the next round and is what remains at the
            // end. Scripts need pairs to walk it, since ipairs begins at 1 and stops at the first
            // gap.
            lua_rawseti(L, -2, key);
        }
    }
};

}  // namespace Platform::Lua

// What the list needs from its caller is checked in these lambdas and reported as a LuaError,
// before the call reaches CUIList.
QUON_LUA_EXPOSURE(UiList) {
    using Framework::CUIList;
    using Framework::Item;
    using Platform::ScriptFunction;
    using Platform::ScriptTable;
    using Platform::ScrollView;

    // Items are described to scripts but not changed by them: the fields have no setters here.
    b.Class<Item>("CUIListItem")
        .ReadOnly("index", &Item::index)
        .ReadOnly("x", &Item::x)
        .ReadOnly("y", &Item::y)
        .ReadOnly("go", &Item::go);

    b.Class<CUIList>("CUIList")
        .Base<Platform::Component>()
        .Method("Init",
                [](CUIList& list, float num, ScriptTable lt) {
                    // An empty listener is turned down before Init runs, so the failed call leaves
                    // the list as it was.
                    if (lt.IsEmpty()) throw Platform::LuaError("CUIList.Init : a listener table is required");
                    list.Init(num, lt);
                })
        .Method("RefreshItemByItem", &CUIList::RefreshItemByItem)
        .Method("RefreshAllItem", &CUIList::RefreshAllItem)
        .Method("BindValueChangedCallback", &CUIList::BindValueChangedCallback)
        .Method("RollToIndex",
                [](CUIList& list, int32_t index, ScriptFunction fn, ScriptTable lt, float time) {
                    // Both conditions are needed: the list must have been initialised and must
                    // still have a content transform to move. Otherwise the script gets an error
                    // and no roll is started.
                    if (!list.m_IsInit || !list.m_ContentTransform)
                        throw Platform::LuaError("CUIList.RollToIndex : the list has no content (call Init first)");
                    list.RollToIndex(index, fn, lt, time);
                })
        .Property("activeList", [](CUIList& list) -> const Framework::CItemMap& { return list.activeList(); })
        .Property("direction", [](CUIList& list) { return static_cast<int>(list.direction); })
        .Property("isLoop", [](CUIList& list) { return list.isLoop; })
        .Property("isAdsorb", [](CUIList& list) { return list.isAdsorb; })
        .Property("isScale", [](CUIList& list) { return list.isScale; });

    // The velocity and the scroll fractions go through the view's own getters and setters, while
    // settings such as inertia and elasticity are read and written directly as fields.
    b.Class<ScrollView>("ScrollView")
        .Base<Platform::Component>()
        .Property("velocity", &ScrollView::Velocity, &ScrollView::SetVelocity)
        .Property("scrollFraction", &ScrollView::ScrollFraction, &ScrollView::SetScrollFraction)
        .Property("horizontalScrollFraction", &ScrollView::HorizontalScrollFraction,
                  &ScrollView::SetHorizontalScrollFraction)
        .Property("verticalScrollFraction", &ScrollView::VerticalScrollFraction,
                  &ScrollView::SetVerticalScrollFraction)
        .Property("horizontal", &ScrollView::horizontal)
        .Property("vertical", &ScrollView::vertical)
        .Property("inertia", &ScrollView::inertia)
        .Property("velocityKeptPerSecond", &ScrollView::velocityKeptPerSecond)
        .Property("elasticity", &ScrollView::elasticity)
        .Property("wheelStep", &ScrollView::wheelStep)
        .Property(
            "edgeMode", [](ScrollView& view) { return static_cast<int>(view.edgeMode); },
            [](ScrollView& view, int type) {
                // The cast below would accept any integer and store a mode that has no meaning, so
                // the range is checked first. Assigning 3 raises the error and leaves the current
                // mode in place.
                if (type < 0 || type > 2) throw Platform::LuaError("edgeMode is 0, 1 or 2");
                view.edgeMode = static_cast<Platform::ScrollEdgeMode>(type);
            })
        .Property("isDragging", [](ScrollView& view) { return view.IsDragging(); })
        .Method("StopMovement", &ScrollView::StopMovement);
}
