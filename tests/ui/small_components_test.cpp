/*
 * Tests small UI components on widgets that are made in code, parsed from scene JSON or driven
 * from Lua: text keys, pointer-up callbacks, the alpha hit filter, the collider and the button as
 * scripts see it. The fixture supplies the widgets, frames, pointer data, script environment and
 * captured log. Tests that use scripts call StartScripts first, since a text lookup goes through
 * the configMgr defined there. Running a frame performs the start step, so several checks depend
 * on whether they stand before or after Frames.
 */
#include "UiWidgetFixture.h"
#include "platform/render/Texture.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Image.h"
#include "script/CLuaBridge.h"
#include "ui/CUIAlphaIsAcceptRaycast.h"
#include "ui/CUIButton.h"
#include "ui/CUICollider.h"
#include "ui/CUIPointerUp.h"
#include "ui/CUIText.h"

using namespace Framework;
using Platform::Vec2;

namespace {

using SmallComponentsTest = UiWidgetTest;

// getLanguage counts its calls in asked, which lets a test tell a new lookup from a text that is
// merely kept. Id 12 gives 'text 12'.
constexpr const char* kLanguage = R"(
configMgr = { asked = 0 }
function configMgr:getLanguage(id) self.asked = self.asked + 1; return 'text ' .. id end
)";

TEST_F(SmallComponentsTest, TextShowsItsKeysTextOnceAndForgetsTheKey) {
    StartScripts(kLanguage);
    CLuaBridge::Init();
    auto object = Widget("Title");
    auto* text = object->AddComponent<CUIText>();
    text->SetText("from the data");
    // Key 0 stands for no key: neither this call nor the start step may ask the script, or the
    // count at the end would be higher.
    text->setTextKey(0);
    Frames(1);
    EXPECT_EQ(text->GetText(), "from the data");  // key 0 keeps the data's text

    // This one gets its key after the frame below has run its start step, so setTextKey has to
    // fetch the text at once instead of leaving it for later.
    auto* keyed = Widget("Keyed")->AddComponent<CUIText>();
    // A key from the data waits for the start step.
    auto roots = Platform::SceneData::Parse(R"({"objects": [{"name": "T", "components": [
        {"type": "CUIText", "text": "x", "textKey": 12}]}]})").Build();
    auto* stored = roots[0]->FindComponent<CUIText>();
    EXPECT_EQ(stored->textKey(), 12);
    Frames(1);
    EXPECT_EQ(stored->GetText(), "text 12");
    EXPECT_EQ(stored->textKey(), 0);
    // The key went back to 0 when the text was fetched, so a refresh has nothing to look up and
    // adds nothing to the count.
    stored->RefreshText();
    keyed->setTextKey(12);
    EXPECT_EQ(keyed->GetText(), "text 12");
    keyed->setTextKey(12);
    auto asked = Platform::ScriptTable::Global(*CLuaMgr::Instance().GetLuaEnv(), "configMgr").Get<int>("asked");
    // One lookup comes from the start step of the stored text and two from the keyed one. Setting
    // 12 a second time asks again because the key is forgotten after use, so it is not seen as
    // unchanged.
    EXPECT_EQ(asked, 3);
}

TEST_F(SmallComponentsTest, PointerUpKeepsOneTriggerEntryAndCallsTheLastListener) {
    auto object = Widget("Panel");
    auto* trigger = object->AddComponent<Platform::EventTrigger>();
    trigger->triggers.resize(2);  // entries from the UI data
    auto* up = object->AddComponent<CUIPointerUp>();
    // The trigger is already found while the component is being added, with no frame in between.
    // It has to be on the object first, otherwise a new one would be added, as the end of this
    // test shows.
    EXPECT_EQ(up->m_Trigger.Get(), trigger);
    std::string called;
    up->OnAddPointerUpListener([&] { called += "f"; });
    up->OnAddPointerUpListener([&] { called += "g"; });
    // Adding a listener drops the two entries from the data as well as the entry of the previous
    // listener, so a single PointerUp entry is left after two calls.
    ASSERT_EQ(trigger->triggers.size(), 1u);
    EXPECT_EQ(trigger->triggers[0].eventID, Platform::EventTriggerType::PointerUp);
    auto d = Finger();
    trigger->OnPointerDown(d);
    trigger->OnPointerUp(d);
    EXPECT_EQ(called, "g");
    // Without a trigger on the object, one is added.
    auto bare = Widget("Bare");
    bare->AddComponent<CUIPointerUp>();
    EXPECT_NE(bare->FindComponent<Platform::EventTrigger>(), nullptr);
}

// An image with a texture and a sprite over (part of) it.
struct AlphaImage {
    // The raw pointers belong to components of this object and dangle once it is destroyed, while
    // the texture is shared with the sprite and can still be changed through this struct.
    Platform::Handle<Platform::SceneObject> object;
    Platform::Image* image;
    CUIAlphaIsAcceptRaycast* filter;
    std::shared_ptr<Platform::Texture> texture;
};

// Builds a w by h RGBA texture, white with the given alphas, so alphas needs w * h entries. The
// picture is 200 x 100 around (100, 100) with its pivot in the centre, which covers x from 0 to
// 200 and y from 50 to 150. The sprite shows the part of the texture given by rect.
AlphaImage MakeAlphaImage(UiWidgetTest& t, int w, int h, std::vector<uint8_t> alphas, Platform::SpriteRect rect) {
    (void)t;
    auto texture = std::make_shared<Platform::Texture>();
    texture->name = "atlas";
    texture->width = w;
    texture->height = h;
    for (uint8_t a : alphas) texture->pixels.insert(texture->pixels.end(), {255, 255, 255, a});
    auto object = Platform::SceneObject::Create("Picture");
    object->AddComponent<Platform::UiRect>()->SetSizeOffset(Vec2(200, 100));
    object->SetPosition(Platform::Vec3(100, 100, 0));
    auto* image = object->AddComponent<Platform::Image>();
    image->SetSprite(std::make_shared<Platform::Sprite>(Platform::Sprite{"pic", texture, rect, {0.5f, 0.5f}}));
    // Braced initialisers run from left to right and the image was added before, so the filter
    // always joins an object that already has its picture.
    return {object, image, object->AddComponent<CUIAlphaIsAcceptRaycast>(), texture};
}

TEST_F(SmallComponentsTest, AlphaHitTestAcceptsOnlyAlphaAboveATenth) {
    struct Case {
        std::vector<uint8_t> alphas;  // a 2 x 1 texture
        bool hit;
    };
    const Case cases[] = {
        {{0, 51}, false},   // blended at the centre to exactly 0.1
        {{28, 28}, true},   // 0.11
        {{25, 25}, false},
        {{0, 0}, false},
        {{255, 255}, true},
    };
    // The point (100, 100) is the middle of the picture and falls between the two pixels, so their
    // alphas are averaged: 0 and 51 give 25.5 / 255 = 0.1, which is not above the limit. 25 gives
    // 0.098 and misses, 28 gives 0.11 and hits.
    for (const Case& c : cases) {
        AlphaImage a = MakeAlphaImage(*this, 2, 1, c.alphas, {0, 0, 2, 1});
        // Before the start step: the image is looked up on first use.
        EXPECT_EQ(a.filter->IsRaycastLocationValid(Vec2(100, 100)), c.hit) << int(c.alphas[0]) << "," << int(c.alphas[1]);
        Platform::SceneObject::DestroyImmediate(a.object);
    }
}

TEST_F(SmallComponentsTest, AlphaHitTestMapsTheRectangleOntoTheSpritesArea) {
    // A 4 x 4 atlas whose top-right quadrant is the sprite.
    AlphaImage a = MakeAlphaImage(*this, 4, 4, std::vector<uint8_t>(16, 255), {2, 0, 2, 2});
    auto* rect = a.object->FindComponent<Platform::UiRect>();
    auto uv = a.filter->SampleCoordinates(Vec2(100, 100));  // the centre pivot
    ASSERT_TRUE(uv);
    // The sprite covers u from 0.5 to 1 and v from 0.5 to 1, so its middle is 0.75 in both. Its
    // rect starts at y 0 yet maps to the upper half of v: the rect counts rows from the top, v
    // from the bottom.
    EXPECT_EQ(*uv, Vec2(0.75f, 0.75f));
    uv = a.filter->SampleCoordinates(Vec2(0, 50));  // the rectangle's bottom-left corner
    EXPECT_EQ(*uv, Vec2(0.5f, 0.5f));
    // The same point changes from the centre to a corner, so the mapping must take the pivot into
    // account and not assume that the position is the middle.
    rect->SetPivot(Vec2(0, 0));  // the object's position is now the bottom-left corner
    uv = a.filter->SampleCoordinates(Vec2(100, 100));
    EXPECT_EQ(*uv, Vec2(0.5f, 0.5f));
    // A rectangle without area is never hit (and divides by nothing).
    rect->SetSizeOffset(Vec2(0, 100));
    // The lookup returns an empty optional here, and the hit test must turn that into a miss
    // without logging anything.
    EXPECT_FALSE(a.filter->SampleCoordinates(Vec2(100, 100)));
    EXPECT_FALSE(a.filter->IsRaycastLocationValid(Vec2(100, 100)));
    EXPECT_TRUE(log.Empty());
}

TEST_F(SmallComponentsTest, AlphaHitTestSaysOnceWhyItCannotWork) {
    AlphaImage unreadable = MakeAlphaImage(*this, 2, 1, {255, 255}, {0, 0, 2, 1});
    unreadable.texture->readable = false;
    auto bare = Widget("NoTexture");
    bare->AddComponent<Platform::Image>();
    bare->AddComponent<CUIAlphaIsAcceptRaycast>();
    // Several frames show that the complaint is not repeated: the log ends up with the texture's
    // own error once and the component's line once for each of the two objects.
    Frames(3);
    const std::string line = "This script need an Image with a readbale Texture2D to work.";
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
              (std::vector<std::string>{"Texture 'atlas' is not readable: its pixels are not kept in memory", line, line}));
    EXPECT_TRUE(unreadable.filter->Enabled());
}

TEST_F(SmallComponentsTest, ColliderCachesItsObjectAndBuildsNothing) {
    auto object = Widget("Hit");
    auto* collider = object->AddComponent<CUICollider>();
    EXPECT_EQ(collider->cacheSceneObject().Get(), object.Get());
    EXPECT_EQ(collider->cacheTransform().object.Get(), object.Get());
    // It has to stay a raycast target although it draws nothing, since catching touches does not
    // depend on having a mesh.
    EXPECT_TRUE(collider->RaycastTarget());
    Frames(2);  // the UI rebuild runs: nothing is filled
    EXPECT_EQ(collider->Mesh().VertexCount(), 0u);
}

TEST_F(SmallComponentsTest, ScriptsReachTheWidgetsAndARaisingCallbackSpoilsNothing) {
    StartScripts(kLanguage);
    auto object = Widget("Play");
    object->AddComponent<CUIButton>();
    object->AddComponent<CUIPointerUp>();
    object->AddComponent<CUIText>();
    Frames(1);
    // Down and up follow each other with no frame between them, so the long press has no time to
    // fire and 'long' must be missing from the result. Each of the two clicks runs the raising
    // listener first, and 'second' must still follow it.
    ASSERT_TRUE(RunLua(R"(
        CLuaBridge.Init()
        local go = SceneObject.Find('Play')
        local btn = go:FindComponent('CUIButton')
        calls = {}
        btn:AddClick(function() error('boom') end, false)
        btn.onClick:AddListener(function() calls[#calls + 1] = 'second' end)
        btn:AddLongPress(function() calls[#calls + 1] = 'long' end)
        go:FindComponent('CUIPointerUp'):OnAddPointerUpListener(function() calls[#calls + 1] = 'up' end)
        local text = go:FindComponent('CUIText')
        text.textKey = 7
        calls[#calls + 1] = text.text .. '/' .. text.textKey
        local data = PointerEvent()
        btn:OnPointerDown(data)
        btn:OnPointerUp(data)
        btn:OnPointerClick(data)
        btn:OnPointerClick(data)
        btn.stateIndex = 0
        calls[#calls + 1] = tostring(btn.stateIndex)
        -- The settings scripts reach: the state group, the scaled target, the normal size.
        local a, b = SceneObject.Create('StateA'), SceneObject.Create('StateB')
        btn.buttonStateGroup = { a, b }
        btn.stateIndex = 1
        calls[#calls + 1] = tostring(a.switchedOn) .. tostring(b.switchedOn) .. #btn.buttonStateGroup
        btn.target = a
        btn.m_NormalSize = Vector3(2, 2, 2)
        calls[#calls + 1] = btn.target.name .. ' ' .. btn.m_NormalSize.x
        btn.targetImage = nil
        btn:SetInteractable(false)
        calls[#calls + 1] = tostring(btn.onLongPress:GetPersistentEventCount())
    )")) << log.Messages().back();
    auto* up = object->FindComponent<CUIPointerUp>();
    auto d = Finger();
    // Calls the handler directly, after the chunk that registered the Lua function has ended, so
    // the component itself must keep the function alive.
    up->OnUp(d);
    ASSERT_TRUE(RunLua("joined = table.concat(calls, ',')"));
    auto joined = Platform::ScriptTable::Globals(*CLuaMgr::Instance().GetLuaEnv()).Get<std::string>("joined");
    // In order: the text for key 7 with the key back at 0, two clicks, state 0, then state 1 with
    // the first object off and the second on in a group of 2, the target with its size, no
    // persistent events, and the pointer-up.
    EXPECT_EQ(joined, "text 7/0,second,second,0,falsetrue2,StateA 2.0,0,up");
    auto errors = log.Messages(Platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);  // one per click, each with where it came from
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);
    // An event held by a script goes missing with its button: using it is an error, not a crash.
    ASSERT_TRUE(RunLua(R"(
        local ev = SceneObject.Find('Play'):FindComponent('CUIButton').onClick
        SceneObject.Destroy(SceneObject.Find('Play'))
        gone = not pcall(function() ev:AddListener(function() end) end)
    )"));
    // The button is gone as soon as Destroy returns, with no frame in between, and pcall reports
    // the failed use as false.
    EXPECT_EQ(Platform::ScriptTable::Globals(*CLuaMgr::Instance().GetLuaEnv()).Get<bool>("gone"), true);
}

}  // namespace
