// The list as scripts use it: a listener table, activeList, the value-change callback, rolling,
// and scripts that raise or re-enter.
#include "ListFixture.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"

namespace ListTest {
namespace {

using Framework::EDirection;

// Adds a Lua environment to ListFixture: Make builds a list, Run drives it and Calls reads back
// what the scripts logged. The environment lives for the whole test, so calls and owner carry over
// when a test builds several lists.
class ListScriptTest : public ListFixture {
protected:
    void SetUp() override {
        env = LuaEnvironment::Create();
        // The list calls a listener through its this field, so owner points at itself; a table
        // without this gets no calls.
        ASSERT_TRUE(env->RunChunk(R"(
            calls = {}
            owner = { shows = 0, hides = 0 }
            owner.this = owner
            function owner:onItemShow(item)
              self.shows = self.shows + 1
              calls[#calls + 1] = 'show ' .. item.index .. ' ' .. item.go.name
            end
            function owner:onItemHide(item) self.hides = self.hides + 1 end
            function log(what) calls[#calls + 1] = what end
        )", "owner")) << "setup";
    }
    void TearDown() override { env->Dispose(); }
    // Publishes the list anew before each chunk, because Make may have built another one or a
    // script overwritten the global. A Lua error comes back as a failed result.
    LuaResult Run(const std::string& code) {
        ScriptTable::Globals(*env).Set("list", Handle<CUIList>(list));
        return env->RunChunk(code, "test");
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        for (auto& v : ScriptTable::Globals(*env).Get<ScriptArray>("calls").value_or(ScriptArray{}))
            out.push_back(*v.AsString());
        return out;
    }
    LuaEnvironmentPtr env;
};

// Item 2 sits at y = -(50 + 200) = -250. Lua leaves the order of pairs open, so each item is
// checked against its own index.
TEST_F(ListScriptTest, ScriptsInitTheListAndReadItsShownItems) {
    Make({});
    auto r = Run(R"(
        list = SceneObject.Find('List'):FindComponent('CUIList')
        list:Init(30, owner)
        local n = 0
        for index, item in pairs(list.activeList) do
          assert(item.index == index and item.go.name == 'item' .. index)
          assert(item.y == -(50 + 100 * index) and item.x == 0)
          n = n + 1
        end
        assert(n == 4, n)
        list:RefreshItemByItem(2)
        list:RefreshAllItem()
    )");
    ASSERT_TRUE(r) << r.Describe();
    const std::vector<std::string> expected = {"show 0 item0", "show 1 item1", "show 2 item2", "show 3 item3",
                                               "show 2 item2", "show 0 item0", "show 1 item1", "show 2 item2",
                                               "show 3 item3"};
    EXPECT_EQ(Calls(), expected);
}

// Mode 2 reads back as Clamped, while 3 raises and pcall returns false. Scroll fraction 0 is the
// bottom end: 30 items of 100 less the view's 400 give an offset of 2600.
TEST_F(ListScriptTest, ScriptsReachTheScrollView) {
    Make({});
    auto r = Run(R"(
        list:Init(30, {})
        local view = SceneObject.Find('List'):FindChild('scv_view'):FindComponent('ScrollView')
        view.velocity = Vector2(0, 50)
        assert(view.velocity.y == 50 and not view.horizontal and view.vertical)
        view.edgeMode = 2
        view.verticalScrollFraction = 0
        assert(view.verticalScrollFraction == 0)
        view:StopMovement()
        assert(view.velocity.y == 0 and not view.isDragging)
        assert(not pcall(function() view.edgeMode = 3 end))
    )");
    ASSERT_TRUE(r) << r.Describe();
    EXPECT_EQ(scroll->edgeMode, ScrollEdgeMode::Clamped);
    EXPECT_FLOAT_EQ(content->AnchorOffset().y, 2600.0f);  // the content's bottom at the view's
}

TEST_F(ListScriptTest, WrongCallsRaiseToTheScript) {
    Make({});
    struct Case {
        const char* code;
        const char* message;
    };
    // The order counts: the failed Init must not leave the list initialised, or the roll in the
    // second case would not raise.
    const Case cases[] = {
        {"list:Init(3)", "a listener table is required"},
        {"list:RollToIndex(3, nil, nil, 0.5)", "call Init first"},
    };
    for (const Case& c : cases) {
        auto r = Run(c.code);
        EXPECT_FALSE(r) << c.code;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    // Without "this" the list shows and hides without calls.
    ASSERT_TRUE(Run("list:Init(30, {})"));
    EXPECT_EQ(list->m_ActiveList.size(), 4u);
    EXPECT_EQ(Calls().size(), 0u);
}

// Errors are caught call by call: item 1 raises before its log line, yet items 2 and 3 get their
// calls and Init returns normally.
TEST_F(ListScriptTest, ARaisingOnItemShowIsLoggedAndTheItemStillShows) {
    Make({});
    LogCapture log;
    auto r = Run(R"(
        function owner:onItemShow(item)
          if item.index == 1 then error('no data for ' .. item.index) end
          log('show ' .. item.index)
        end
        list:Init(30, owner)
    )");
    ASSERT_TRUE(r) << r.Describe();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"show 0", "show 2", "show 3"}));
    const auto errors = log.Messages(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no data for 1"), std::string::npos);
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);
    EXPECT_EQ(ShownKeys(), Range(0, 4));
    ExpectConsistent();
}

// The flag again is cleared before the inner Init, because that pass shows item 1 too and would
// otherwise start another Init without end.
TEST_F(ListScriptTest, AListenerThatReinitialisesTheListLeavesItConsistent) {
    Make({});
    auto r = Run(R"(
        local again = true
        function owner:onItemShow(item)
          log('show ' .. item.index)
          if again and item.index == 1 then again = false; list:Init(2, owner) end
        end
        list:Init(30, owner)
    )");
    ASSERT_TRUE(r) << r.Describe();
    // The inner Init showed its two items; the outer pass stopped where it was.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"show 0", "show 1", "show 0", "show 1"}));
    EXPECT_EQ(ShownKeys(), Range(0, 2));
    EXPECT_EQ(list->m_MaxIndex, 2);
    ExpectConsistent();
}

// When the listener returns, the list that called it is gone. Init has to notice before it goes on
// to item 2, and still return to the script without an error.
TEST_F(ListScriptTest, AListenerThatDestroysTheListEndsThePass) {
    Make({});
    // Outside a frame a destroy takes effect at once, inside the listener's call.
    auto r = Run(R"(
        function owner:onItemShow(item)
          log('show ' .. item.index)
          if item.index == 1 then SceneObject.Destroy(SceneObject.Find('List')) end
        end
        list:Init(30, owner)
    )");
    ASSERT_TRUE(r) << r.Describe();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"show 0", "show 1"}));
    EXPECT_FALSE(root.IsAlive());
}

// Each Init adds a handler to the scroll view, so after two of them one move of the content runs
// the callback twice.
TEST_F(ListScriptTest, TheValueChangeCallbackRunsOncePerHandlerBeforeTheRefresh) {
    Make({});
    auto r = Run(R"(
        changes = 0
        list:Init(30, owner)
        list:Init(30, owner)
        list:BindValueChangedCallback(function(t) changes = changes + 1; assert(t == owner) end, owner)
    )");
    ASSERT_TRUE(r) << r.Describe();
    SetContentY(300);
    Step();
    EXPECT_EQ(ScriptTable::Globals(*env).Get<int>("changes"), 2);
    // A raising callback skips the refresh: the window stays.
    ASSERT_TRUE(Run("list:BindValueChangedCallback(function() error('broken') end, owner)"));
    LogCapture log;
    SetContentY(1200);
    Step();
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
    EXPECT_EQ(ShownKeys(), Range(1, 5));
    // Switched off: the refresh runs again.
    ASSERT_TRUE(Run("list:BindValueChangedCallback(nil, nil)"));
    // y = 200 is the top, so at 1210 the view covers 1010 to 1410 of the content: item 10 is cut
    // at the top, item 14 at the bottom, and Range(10, 15) leaves out its end.
    SetContentY(1210);
    Step();
    EXPECT_EQ(ShownKeys(), Range(10, 15));
}

// Index 500 lies past the 30 items and is limited, not refused: 50000 becomes 3000 - 400 = 2600
// upright and 3000 - 200 = 2800 leftwards.
TEST_F(ListScriptTest, RollToIndexTweensTheContentAndCallsBack) {
    struct Case {
        EDirection direction;
        int index;
        float anchored;  // where the roll ends
    };
    // Vertical: (h + sy) x index, at least H/2, at most Ch - H; horizontal: leftwards by
    // (w + sx) x index, at least W/2, at most Cw - W/2.
    const Case cases[] = {
        {EDirection::Vertical, 0, 200},      {EDirection::Vertical, 7, 700},
        {EDirection::Vertical, 500, 2600},   {EDirection::Horizontal, 0, -200},
        {EDirection::Horizontal, 9, -900},   {EDirection::Horizontal, 500, -2800},
    };
    for (const Case& c : cases) {
        Make({.direction = c.direction});
        // calls is emptied since the environment outlasts each list. The empty listener keeps show
        // calls out of it.
        ASSERT_TRUE(Run("calls = {}; list:Init(30, {}); list:RollToIndex(" + std::to_string(c.index) +
                        ", function(t) log(t == owner and 'rolled' or 'wrong') end, owner, 0.5)"));
        EXPECT_EQ(scroll->Velocity(), Vec2(0.0f));
        // Half a second is 30 frames of 1/60 s: after 29 the roll still runs, and two more allow
        // for rounding.
        Step(29);
        EXPECT_TRUE(Calls().empty());
        Step(2);
        EXPECT_EQ(Calls(), std::vector<std::string>{"rolled"});
        const Vec2 at = content->AnchorOffset();
        EXPECT_FLOAT_EQ(c.direction == EDirection::Vertical ? at.y : at.x, c.anchored) << c.index;
        EXPECT_TRUE(list->RollTweener.IsNull());
        SceneObject::DestroyImmediate(root);
    }
}

// The second roll starts with 20 of the first one's 30 frames left. The 40 frames that follow
// would let both end, so a first roll still running would log too.
TEST_F(ListScriptTest, ASecondRollStopsTheFirstAndOnlyItsCallbackRuns) {
    Make({});
    ASSERT_TRUE(Run(R"(
        list:Init(30, {})
        list:RollToIndex(10, function() log('first') end, nil, 0.5)
    )"));
    Step(10);
    ASSERT_TRUE(Run("list:RollToIndex(3, function() log('second') end, nil, 0.5)"));
    Step(40);
    EXPECT_EQ(Calls(), std::vector<std::string>{"second"});
    EXPECT_FLOAT_EQ(content->AnchorOffset().y, 300.0f);
    // No callback: the roll runs and nothing is called.
    ASSERT_TRUE(Run("list:RollToIndex(5, nil, nil, 0.2)"));
    Step(20);
    EXPECT_FLOAT_EQ(content->AnchorOffset().y, 500.0f);
    EXPECT_EQ(Calls().size(), 1u);
}

// The first roll ends after 12 frames. Its handle must be cleared before its callback runs;
// cleared afterwards, it would wipe the handle of the chained roll, and the third roll could not
// stop that one.
TEST_F(ListScriptTest, ARollStartedInItsOwnCallbackIsKeptAndCanBeStopped) {
    Make({});
    ASSERT_TRUE(Run(R"(
        list:Init(30, {})
        list:RollToIndex(10, function()
          log('first')
          list:RollToIndex(4, function() log('chained') end, nil, 0.5)
        end, nil, 0.2)
    )"));
    Step(15);
    EXPECT_EQ(Calls(), std::vector<std::string>{"first"});
    EXPECT_TRUE(list->RollTweener.IsActive());  // the chained roll, not wiped
    ASSERT_TRUE(Run("list:RollToIndex(6, function() log('third') end, nil, 0.2)"));
    Step(40);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "third"}));
}

// The roll sets the velocity to 0, which by itself looks like a fling slowed enough to snap. The
// pending snap has to be dropped, or two tweens would move the content.
TEST_F(ListScriptTest, ARollDuringAFlingIsNotOverriddenByASnap) {
    Make({.adsorb = true});
    ASSERT_TRUE(Run("list:Init(100, {})"));
    SetContentY(1000);
    scroll->SetVelocity(Vec2(0, 2000));
    Step(5);
    ASSERT_TRUE(list->m_IsRolling);
    ASSERT_TRUE(Run("list:RollToIndex(40, function() log('rolled') end, nil, 0.5)"));
    Step(40);
    EXPECT_TRUE(list->m_MoveAnim.IsNull());  // no snap started
    EXPECT_EQ(Calls(), std::vector<std::string>{"rolled"});
    EXPECT_FLOAT_EQ(content->AnchorOffset().y, 4000.0f);
}

// The list holds t as listener, callback target and roll target; one reference left behind would
// keep __gc from running. Lua marks a table for finalising when its metatable is set, so __gc is
// in there from the start.
TEST_F(ListScriptTest, ADestroyedListDropsItsScriptReferences) {
    Make({});
    ASSERT_TRUE(Run(R"(
        collected = false
        do
          local t = setmetatable({}, { __gc = function() collected = true end })
          t.this = t
          function t:onItemShow() end
          list:Init(30, t)
          list:BindValueChangedCallback(function() end, t)
          list:RollToIndex(10, function() end, t, 5)
        end
    )"));
    Step(10);
    view->SetParent(nullptr);  // the view and its content outlive the list
    SceneObject::Destroy(root);
    Step();
    const Vec2 stopped = content->AnchorOffset();
    Step(10);
    EXPECT_EQ(content->AnchorOffset(), stopped);  // the roll was killed with the list
    ASSERT_TRUE(env->RunChunk("collectgarbage(); collectgarbage()", "gc"));
    EXPECT_EQ(ScriptTable::Globals(*env).Get<bool>("collected"), true);
}

}  // namespace
}  // namespace ListTest
