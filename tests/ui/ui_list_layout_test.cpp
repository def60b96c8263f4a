// The list's set-up, item placement, window, loop wrap and recycling.
#include <cmath>
#include <limits>

#include "ListFixture.h"
#include "platform/scene/SceneData.h"

namespace ListTest {
namespace {

using Framework::EDirection;

// Make builds a list with the given settings and Init fills it with a number of entries. An offset
// is how far the view's leading edge lies inside the content. Windows and Range include the start
// and exclude the end, so Range(2, 7) means items 2 to 6.
class ListLayoutTest : public ListFixture {};

TEST_F(ListLayoutTest, AVerticalListPlacesTheFirstWindowFromTheTop) {
    struct Case {
        bool adsorb;
        int end;
        float firstY;  // item 0's local y; the others follow 100 apart
    };
    // Centred items; with snapping the items start at 0 and the offset grows by h/2.
    const Case cases[] = {{false, 10, -50}, {true, 11, 0}};
    // The view holds 10 items of 100 and the pool has one more for the partly visible one. With
    // snapping the extra half item makes the window reach 1050, and ceil(10.5) gives 11, which
    // uses up the whole pool.
    for (const Case& c : cases) {
        listener->calls.clear();
        Make({.view = {400, 1000}, .adsorb = c.adsorb});
        // Half the view's height puts the content's top edge at the top of the view, so 500 means
        // an offset of 0.
        EXPECT_EQ(ContentPosition().y, 500.0f);
        Init(30);
        EXPECT_EQ(list->m_PoolSize, 11);
        EXPECT_EQ(list->m_StartIndex, 0);
        EXPECT_EQ(list->m_EndIndex, c.end);
        EXPECT_EQ(ShownKeys(), Range(0, c.end));
        for (auto& [key, item] : list->m_ActiveList) {
            EXPECT_EQ(item->go->Name(), "item" + std::to_string(key));
            EXPECT_EQ(item->go->LocalPosition(), Vec3(0, c.firstY - 100.0f * key, 0));
            EXPECT_EQ(item->y, c.firstY - 100.0f * key);
            EXPECT_EQ(item->go->Parent(), content->ObjectHandle());
        }
        EXPECT_EQ(content->Size().y, 3000.0f);
        EXPECT_EQ(scroll->edgeMode, c.adsorb ? ScrollEdgeMode::Clamped : ScrollEdgeMode::Elastic);
        EXPECT_TRUE(scroll->vertical);
        EXPECT_FALSE(scroll->horizontal);
        EXPECT_EQ(listener->Count("show"), static_cast<size_t>(c.end));
        // The template must be switched off after Init, or it would be visible as an extra item
        // among its copies.
        EXPECT_FALSE(root->FindChild("scv_view/pfb_item")->SwitchedOn());
        ExpectConsistent();
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListLayoutTest, AHorizontalListsPoolIgnoresSpacingButItsContentCountsIt) {
    Make({.direction = EDirection::Horizontal, .view = {1000, 200}, .spacing = {20, 0}});
    Init(25);
    // 1000 / 100 + 1 = 11, taken from the item width alone. With the spacing the pitch is 120 and
    // fewer items fit, so the pool is larger than needed but never too small.
    EXPECT_EQ(list->m_PoolSize, 11);
    EXPECT_EQ(content->Size().x, 25 * 120.0f);
    EXPECT_TRUE(scroll->horizontal);
    EXPECT_FALSE(scroll->vertical);
    // Content left edge at the view's: the window starts at 0 and ends at ceil(1000/120).
    EXPECT_EQ(ShownKeys(), Range(0, 9));
    // Half an item plus two pitches of 120: 50 + 240 = 290.
    EXPECT_EQ(list->m_ActiveList.Find(2)->get()->go->LocalPosition(), Vec3(50 + 240, 0, 0));
    EXPECT_EQ(list->m_ActiveList.Find(2)->get()->x, 290.0f);
    SetContentX(-1200);  // view from 700 to 1700
    list->Refresh();
    // floor(700 / 120) = 5 and ceil(1700 / 120) = 15, so the items cut by either edge of the view
    // are included.
    EXPECT_EQ(ShownKeys(), Range(5, 15));
}

TEST_F(ListLayoutTest, ShortAndEmptyListsShowWhatTheyHaveAndKeepThePool) {
    struct Case {
        float count;
        int shown;
        float height;
    };
    const Case cases[] = {{5, 5, 500}, {0, 0, 0}};
    for (const Case& c : cases) {
        Make({.view = {400, 1000}});
        Init(c.count);
        EXPECT_EQ(list->m_EndIndex, c.shown);
        EXPECT_EQ(list->m_ActiveList.size(), static_cast<size_t>(c.shown));
        // Shown and hidden items together always make up the pool of 11: 5 and 6 for the short
        // list, 0 and 11 for the empty one.
        EXPECT_EQ(list->m_HideList.size(), static_cast<size_t>(11 - c.shown));
        EXPECT_EQ(content->Size().y, c.height);
        ExpectConsistent();
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListLayoutTest, ScrollingRecyclesWhatLeavesAndShowsWhatEnters) {
    Make({});
    Init(100);
    EXPECT_EQ(ShownKeys(), Range(0, 4));  // 400 high view, content top at its top
    listener->calls.clear();
    SetContentY(200 + 250);  // offset 250: 2 to 7
    list->Refresh();
    EXPECT_EQ(ShownKeys(), Range(2, 7));
    // Items 0 and 1 leave while 2 and 3 stay without a call. The two freed objects and the spare
    // one of the pool serve the three new items, which works only because hiding comes before
    // showing.
    EXPECT_EQ(listener->Count("hide"), 2u);
    EXPECT_EQ(listener->Count("show"), 3u);  // 4, 5, 6
    EXPECT_EQ(list->ItemCount(), 5u);        // the pool: 4 + 1, nothing more
    ExpectConsistent();
}

TEST_F(ListLayoutTest, ALoopingListStartsInTheMiddleCopyAndWrapsBackIntoIt) {
    Make({.loop = true});
    Init(10);
    EXPECT_EQ(content->Size().y, 3000.0f);
    // A period is 10 items of 100, and the content holds three of them. At offset 600 the 400 high
    // view ends where the middle copy starts, and at 2000 it begins where that copy ends, so a
    // jump happens once the view has left the middle copy.
    EXPECT_EQ(list->m_ScrollFirstPosition, 600.0f);
    EXPECT_EQ(list->m_ScrollLastPosition, 2000.0f);
    EXPECT_EQ(ContentPosition(), Vec3(0, 1200, 0));
    EXPECT_EQ(ShownKeys(), Range(10, 14));
    struct Case {
        float y;        // content position before the refresh
        float vy;       // scroll velocity
        float wrapped;  // content position after it
        float vyAfter;
    };
    // The offset is y - 200. A jump limits the speed to 1000 in either direction and keeps its
    // sign. For 4405 the offset of 4205 needs three periods taken off and ends at 1205, which is y
    // 1405.
    const Case cases[] = {
        {2201, 3000, 1201, 1000},   // offset 2001 > 2000: back a whole period (10 items), speed capped
        {799, -2500, 1799, -1000},  // offset 599 < 600: forward a period, to offset 1599
        {4405, 0, 1405, 0},         // offset 4205: as many periods as it takes
        {1500, 2500, 1500, 2500},   // inside: no jump, speed kept
    };
    for (const Case& c : cases) {
        SetContentY(c.y);
        scroll->SetVelocity(Vec2(7, c.vy));
        list->Refresh();
        EXPECT_EQ(ContentPosition().y, c.wrapped) << c.y;
        // The 7 on the other axis must come through untouched, because only the scrolling axis is
        // limited.
        EXPECT_EQ(scroll->Velocity(), Vec2(7, c.vyAfter)) << c.y;
        ExpectConsistent();
    }
}

// A whole period (N pitches), so the items stand where they stood and a snapped list stays on a
// boundary; dividing the jump by the content width moved it by a fraction of an item.
TEST_F(ListLayoutTest, AHorizontalLoopWrapsByWholePeriods) {
    Make({.direction = EDirection::Horizontal, .loop = true});
    Init(10);  // first position 800, last 2200, content from -1200
    // Both limits are 200 higher than in the vertical test because the offset here is x with its
    // sign turned, which still contains half the view's width. The start at -1200 is therefore one
    // period plus 200.
    EXPECT_EQ(list->m_ScrollFirstPosition, 800.0f);
    EXPECT_EQ(list->m_ScrollLastPosition, 2200.0f);
    EXPECT_EQ(ContentPosition(), Vec3(-1200, 0, 0));
    struct Case {
        float x, vx;
        float wrapped;
        float vxAfter;
    };
    const Case cases[] = {
        {-2201, 1500, -1201, 1000},   // offset 2201 > 2200: back 1000
        {-799, -1500, -1799, -1000},  // offset 799 < 800: forward 1000
    };
    for (const Case& c : cases) {
        SetContentX(c.x);
        scroll->SetVelocity(Vec2(c.vx, 3));
        list->Refresh();
        EXPECT_NEAR(ContentPosition().x, c.wrapped, 1e-2f) << c.x;
        EXPECT_EQ(scroll->Velocity(), Vec2(c.vxAfter, 3)) << c.x;
        // The window must already belong to the position after the jump; one computed before it
        // would show items a period away from the view.
        EXPECT_EQ(ShownKeys(), Range(list->m_StartIndex, list->m_EndIndex)) << c.x;
        ExpectConsistent();
    }
}

TEST_F(ListLayoutTest, SettingsComeFromUiDataAndCloneWithTheList) {
    const char* doc = R"({"objects": [{"name": "L", "components": [
        {"type": "CUIList", "direction": 1, "spacing": [12, 4], "isLoop": true, "isAdsorb": true,
         "isScale": true, "adsorbRange": 150, "adsorbSize": [0.3, 0.2]}]}]})";
    // The object has none of the children that Init looks for, so building and cloning must get by
    // without touching them.
    auto roots = SceneData::Parse(doc).Build();
    ASSERT_EQ(roots.size(), 1u);
    auto clone = SceneObject::Clone(roots[0]);
    // The clone goes through the same checks as the source, so a setting that is read from the
    // data but left out of the copy fails here.
    for (auto& object : {roots[0], clone}) {
        auto* l = object->FindComponent<CUIList>();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->direction, EDirection::Horizontal);
        EXPECT_EQ(l->spacing, Vec2(12, 4));
        EXPECT_TRUE(l->isLoop && l->isAdsorb && l->isScale);
        EXPECT_EQ(l->adsorbRange, 150.0f);
        EXPECT_EQ(l->adsorbSize, Vec2(0.3f, 0.2f));
        EXPECT_FALSE(l->m_IsInit);  // inert until Init
    }
}

TEST_F(ListLayoutTest, ALoopWindowAcrossAMultipleOfTheCountHidesAllThenShowsItAfresh) {
    Make({.loop = true});
    Init(10);
    listener->calls.clear();
    // 1800 is still below the limit of 2000, so the content does not jump and the window simply
    // moves on past 20.
    SetContentY(2000);  // offset 1800: window 18 to 22
    list->Refresh();
    EXPECT_EQ(list->m_StartIndex, 18);
    EXPECT_EQ(list->m_EndIndex, 22);
    // Entries 0 and 1 are in both windows, as 10 and 11 and then as 20 and 21, yet they are hidden
    // and shown again. The hides all come first, which lets a pool of 5 supply the four new items.
    const std::vector<std::string> expected = {"hide 10", "hide 11", "hide 12", "hide 13",
                                               "show 18", "show 19", "show 20", "show 21"};
    EXPECT_EQ(listener->calls, expected);
    ExpectConsistent();
}

TEST_F(ListLayoutTest, TheLoopWrapKeepsShowingTheSameEntriesOnTheSameItems) {
    Make({.loop = true});
    Init(10);
    SetContentY(2195);  // offset 1995: window 19 to 24
    list->Refresh();
    // Keeps its own copy of the pointer, since the item will be filed under another key after the
    // jump.
    const ItemPtr at21 = *list->m_ActiveList.Find(21);
    listener->calls.clear();
    SetContentY(2201);  // offset 2001: back a period to 1001, window 10 to 15
    list->Refresh();
    EXPECT_EQ(ShownKeys(), Range(10, 15));
    // 21 less one period is 11, so the item gets a new key and a new place at -(50 + 1100) =
    // -1150. It keeps the name item21 because the listener is not asked to fill it again.
    EXPECT_EQ(*list->m_ActiveList.Find(11), at21);  // moved, not refilled
    EXPECT_EQ(at21->go->LocalPosition().y, -1150.0f);
    EXPECT_EQ(at21->go->Name(), "item21");
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"hide 19", "show 14"}));  // 6 units on: one item on
    ExpectConsistent();
}

TEST_F(ListLayoutTest, ALoopingListShorterThanItsViewShowsEachVirtualIndexOnce) {
    Make({.loop = true});
    Init(3);  // 4 positions fit, 3 entries
    // The period is 300. At y 530 the view runs from 330 to 730 and touches positions 3 to 7, so
    // entries 0 and 1 come up twice. Items must be keyed by position here, as by entry the second
    // one would push out the first.
    for (float y : {500.0f, 530.0f, 590.0f, 620.0f}) {
        SetContentY(y);
        list->Refresh();
        EXPECT_EQ(ShownKeys(), Range(list->m_StartIndex, list->m_EndIndex)) << y;
        for (auto& [key, item] : list->m_ActiveList) EXPECT_EQ(item->go->LocalPosition().y, -(50.0f + 100.0f * key));
        ExpectConsistent();
    }
}

TEST_F(ListLayoutTest, ASecondInitHidesSilentlyAndShowsTheNewWindow) {
    Make({});
    Init(30);
    listener->calls.clear();
    ASSERT_TRUE(list->Init(2, listener));
    // The four items on show return to the pool without a hide call, so a listener cannot rely on
    // getting one hide for each show.
    EXPECT_EQ(listener->Count("hide"), 0u);
    EXPECT_EQ(listener->Count("show"), 2u);
    EXPECT_EQ(list->ItemCount(), 5u);  // the same objects reused
    ExpectConsistent();
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 2u);  // one handler per Init
}

TEST_F(ListLayoutTest, RefreshingAnItemRefillsItThroughOnItemShowOnly) {
    Make({});
    Init(30);
    listener->calls.clear();
    list->RefreshItemByItem(2);
    list->RefreshItemByItem(20);  // not shown: nothing
    EXPECT_EQ(listener->calls, std::vector<std::string>{"show 2"});
    list->RefreshAllItem();
    // One call is left from item 2 above and four come from the whole window of 0 to 3.
    EXPECT_EQ(listener->Count("show"), 5u);
    EXPECT_EQ(ShownKeys(), Range(0, 4));
}

TEST_F(ListLayoutTest, TheScalePassEnlargesItemsNearTheViewsCentre) {
    Make({.view = {400, 1000}, .scale = true});
    // An item at the centre grows by adsorbSize, and the growth falls in a straight line to
    // nothing at a distance of adsorbRange.
    list->adsorbRange = 100;
    list->adsorbSize = Vec2(0.5f, 0.2f);
    Init(30);
    // Items placed from 0: item 5 at -500 stands at the view's centre with the content at 500.
    SetContentY(500);
    list->Refresh();
    const auto expectScale = [&](int key, Vec3 scale) {
        const Vec3 s = list->m_ActiveList.Find(key)->get()->go->LocalScale();
        EXPECT_NEAR(s.x, scale.x, 1e-5f) << key;
        EXPECT_NEAR(s.y, scale.y, 1e-5f) << key;
        EXPECT_EQ(s.z, 1.0f);
    };
    expectScale(5, Vec3(1.5f, 1.2f, 1));
    // At a distance of 50 out of 100 half the growth is left: 1 + 0.5 * 0.5 = 1.25 wide and 1 +
    // 0.2 * 0.5 = 1.1 high, the same above and below the centre.
    SetContentY(550);  // item 5 now 50 above the centre, item 6 50 below
    list->Refresh();
    expectScale(5, Vec3(1.25f, 1.1f, 1));
    expectScale(6, Vec3(1.25f, 1.1f, 1));
    // Item 2 stands 350 above the centre, far outside the range, and must be at exactly its normal
    // size instead of shrinking below it.
    expectScale(2, Vec3(1));
}

TEST_F(ListLayoutTest, BadCountsAndPitchesGiveEmptyFiniteLists) {
    LogCapture log;
    struct Case {
        float count;
        Vec2 item;
        float loopSpacing;
        int maxIndex, pool;
        bool warned;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A negative, NaN or infinite count is treated as 0 with one warning. 3e12 is a usable number
    // that merely exceeds 32 bits, so it is cut to the largest index without a message.
    const Case cases[] = {
        {-5, {100, 100}, 0, 0, 5, true},
        {std::nanf(""), {100, 100}, 0, 0, 5, true},
        {inf, {100, 100}, 0, 0, 5, true},
        {3e12f, {100, 100}, 0, std::numeric_limits<int32_t>::max(), 5, false},  // saturates
        {10, {100, 0}, 0, 10, 1, false},       // zero height: a pool of one, no window
        {10, {100, 100}, -100, 10, 1, false},  // size + spacing 0
    };
    for (const Case& c : cases) {
        log.Clear();
        Make({.item = c.item, .spacing = {0, c.loopSpacing}, .loop = true});
        Init(c.count);
        EXPECT_EQ(list->m_MaxIndex, c.maxIndex) << c.count;
        EXPECT_EQ(list->m_PoolSize, c.pool) << c.count;
        EXPECT_EQ(log.Messages(LogLevel::Warning).size(), c.warned ? 1u : 0u) << c.count;
        EXPECT_TRUE(std::isfinite(ContentPosition().y)) << c.count;
        // Without entries or without a pitch there is no window to compute, so nothing may be
        // shown even though pool objects exist.
        if (c.pool == 1 || c.maxIndex == 0) {
            EXPECT_TRUE(list->m_ActiveList.empty()) << c.count;
        }
        // Moves far past the usual end so that the loop wrap is put to the test. With no entries
        // or a pitch of 0 the period is 0, and dividing by it would leave a position that is not
        // finite.
        SetContentY(5000);
        scroll->SetVelocity(Vec2(0, 100));
        list->Refresh();
        EXPECT_TRUE(std::isfinite(ContentPosition().y)) << c.count;
        ExpectConsistent();
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListLayoutTest, InitWithAMissingPartLogsItAndChangesNothing) {
    struct Case {
        const char* remove;
        const char* message;
    };
    const Case cases[] = {
        {"scv_view", "CUIList Error : List has no child scv_view"},
        {"scv_view/scv_content", "CUIList Error : List has no child scv_content"},
        {"scv_view/pfb_item", "CUIList Error : List has no child pfb_item"},
        {nullptr, "CUIList Error : List has no scroll view on scv_view"},
    };
    for (const Case& c : cases) {
        Make({});
        // The last case has no child to remove and takes away the scroll component instead, so
        // scv_view is found but cannot scroll.
        if (c.remove) SceneObject::DestroyImmediate(root->FindChild(c.remove));
        else SceneObject::DestroyComponent(scroll);
        // The capture starts after the parts are removed, so the single message compared below
        // comes from Init.
        LogCapture log;
        EXPECT_FALSE(list->Init(10, listener));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(list->m_IsInit);
        EXPECT_TRUE(listener->calls.empty());
        // Init looks for all parts before it changes any, so a template that is still there must
        // not have been switched off. In the cases where it was removed itself or along with its
        // parent there is nothing to check.
        if (auto templ = root->FindChild("scv_view/pfb_item")) {
            EXPECT_TRUE(templ->SwitchedOn());
        }
        SceneObject::DestroyImmediate(root);
    }
}

TEST_F(ListLayoutTest, ItemsSharingAnEntryAreHiddenNotOverwritten) {
    Make({.loop = true});
    Init(10);  // window 10 to 14
    // Two shown items of entry 3 (a state listener re-entry can leave): one is kept, one hidden.
    ItemPtr a = list->m_HideList.front();
    // The item leaves the hidden list before it enters the active one, because the consistency
    // check and ItemCount need it to be in one list at a time.
    list->m_HideList.erase(list->m_HideList.begin());
    a->index = 3;
    a->go->SetSwitchedOn(true);
    list->m_ActiveList.Insert(3, a);
    const size_t items = list->ItemCount();
    // Offset 1300 gives the window 13 to 17. Keys 3 and 13 both stand for entry 3 in a list of 10,
    // so two items compete for one place.
    SetContentY(1500);  // window 13 to 17
    list->Refresh();
    EXPECT_EQ(ShownKeys(), Range(13, 17));
    // Had one item replaced the other, it would be in neither list and the count would drop from 5
    // to 4.
    EXPECT_EQ(list->ItemCount(), items);
    ExpectConsistent();
}

}  // namespace
}  // namespace ListTest
