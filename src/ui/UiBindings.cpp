// Script view of the UI widgets (the button, the localised text, the pointer-up hook) and of
// the UI elements they hand out (graphics, images, texts, pointer event data).
//   local btn = obj:FindComponent('CUIButton')
//   btn:AddClick(function() print('clicked') end, false)
// A script callback that raises is logged with its traceback; the button and the event's other
// listeners go on.
#include "platform/loop/Log.h"
#include "platform/lua/LuaBind.h"
#include "platform/lua/ScriptRef.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Text.h"
#include "ui/CUIButton.h"
#include "ui/CUIPointerUp.h"
#include "ui/CUIText.h"

namespace {

// Wraps a script function as a plain C++ callback. The closure owns the function, so it stays
// callable for as long as the event or button keeps the callback.
std::function<void()> ScriptCallback(Platform::ScriptFunction fn) {
    return [fn = std::move(fn)] {
        Platform::LuaResult r = fn.Call();
        // The failure ends here as a log entry and is not passed to the caller. When fn holds no
        // function, nothing is logged.
        if (!r && fn) Platform::Log::Error(r.Describe());
    };
}

// The array is built anew at each read, so a script that changes it has to assign it back to
// buttonStateGroup before the button sees the change.
Platform::ScriptArray StateGroup(Framework::CUIButton& b) {
    Platform::ScriptArray out;
    for (auto& state : b.buttonStateGroup) out.emplace_back(state);
    return out;
}

// btn.onLongPress, btn.OnDoubleClick: an event of a button, held by the button's handle, so it
// is missing once the button is destroyed. onClick is the toolkit button's click event.
struct ButtonEvent {
    enum Which { Click, LongPress, DoubleClick };
    Platform::Handle<Framework::CUIButton> button;
    Which which = Click;

    // The event is looked up at each use and not stored as a reference, so a script may keep a
    // ButtonEvent longer than the button lives. The returned reference points into the button and
    // is meant for immediate use.
    Platform::ClickEvent& Get() const {
        Framework::CUIButton& b = *button;  // throws once the button is destroyed
        if (which == LongPress) return b.onLongPress();
        if (which == DoubleClick) return b.OnDoubleClick();
        return b.onClick;
    }
};

// Each read of the property makes a new wrapper, but all wrappers for the same button and kind
// reach the same event, so listeners added through one are called through another.
std::shared_ptr<ButtonEvent> EventOf(Framework::CUIButton& b, ButtonEvent::Which which) {
    return std::make_shared<ButtonEvent>(ButtonEvent{Platform::Handle<Framework::CUIButton>(&b), which});
}

void SetStateGroup(Framework::CUIButton& b, const Platform::ScriptArray& group) {
    // Clearing first makes the write a replacement and not an addition; an empty array leaves the
    // button with no states. The order of the script's array is kept.
    b.buttonStateGroup.clear();
    for (const Platform::ScriptValue& v : group) b.buttonStateGroup.push_back(v.AsObject<Platform::SceneObject>());
}

}  // namespace

// Functions that arrive from scripts pass through ScriptCallback before they reach a widget, which
// is why those methods are bound as lambdas. A binding that stores a raw ScriptFunction instead
// would lose the logging of script errors.
QUON_LUA_EXPOSURE(Ui) {
    using namespace Platform;
    using namespace Framework;
    // The colour is returned as a copy, so a script changes it by assigning a whole colour;
    // altering the value it read does not reach the graphic.
    b.Class<Graphic>("Graphic")
        .Base<Component>()
        .Property("color", [](Graphic& g) { return g.GetColor(); }, [](Graphic& g, Color c) { g.SetColor(c); })
        .Property("raycastTarget", [](Graphic& g) { return g.RaycastTarget(); },
                  [](Graphic& g, bool v) { g.SetRaycastTarget(v); });
    b.Class<Image>("Image").Base<Graphic>();
    b.Class<Text>("Text").Base<Graphic>().Property(
        "text", [](Text& t) { return t.GetText(); }, [](Text& t, const std::string& s) { t.SetText(s); });
    // Scripts can construct an event themselves, fill in its fields and hand it to handlers such
    // as OnPointerClick, which drives a button without a real pointer.
    b.Class<PointerEvent>("PointerEvent")
        .Constructor([] { return std::make_shared<PointerEvent>(); })
        .Property("pointerId", &PointerEvent::pointerId)
        .Property("button", &PointerEvent::button)
        .Property("clickCount", &PointerEvent::clickCount)
        .Property("position", &PointerEvent::position);

    // Each method goes through Get, so a call made after the button is destroyed throws before any
    // listener list is touched.
    b.Class<ButtonEvent>("ButtonEvent")
        .Method("AddListener", [](ButtonEvent& e, ScriptFunction fn) { e.Get().AddListener(ScriptCallback(std::move(fn))); })
        .Method("RemoveAllListeners", [](ButtonEvent& e) { e.Get().RemoveAllListeners(); })
        .Method("Invoke", [](ButtonEvent& e) { e.Get().Invoke(); })
        .Method("GetPersistentEventCount", [](ButtonEvent& e) { return static_cast<int>(e.Get().PersistentListenerCount()); });
    b.Class<CUIButton>("CUIButton")
        .Base<Component>()
        .Method("OnPointerClick", [](CUIButton& c, PointerEvent& d) { c.OnPointerClick(d); })
        .Method("OnSubmit", [](CUIButton& c, PointerEvent& d) { c.OnSubmit(d); })
        .Method("OnPointerDown", [](CUIButton& c, PointerEvent& d) { c.OnPointerDown(d); })
        .Method("OnPointerUp", [](CUIButton& c, PointerEvent& d) { c.OnPointerUp(d); })
        .Method("OnPointerExit", [](CUIButton& c, PointerEvent& d) { c.OnPointerExit(d); })
        .Method("AddLongPress", [](CUIButton& c, ScriptFunction fn, std::optional<bool> multi) {
            // A script may leave out the last argument, which then counts as false; AddDoubleClick
            // and AddClick follow the same rule.
            c.AddLongPress(ScriptCallback(std::move(fn)), multi.value_or(false));
        })
        .Method("AddDoubleClick", [](CUIButton& c, ScriptFunction fn, std::optional<bool> multi) {
            c.AddDoubleClick(ScriptCallback(std::move(fn)), multi.value_or(false));
        })
        .Method("AddClick", [](CUIButton& c, ScriptFunction fn, std::optional<bool> multi) {
            c.AddClick(ScriptCallback(std::move(fn)), multi.value_or(false));
        })
        .Method("AddClickTouch", [](CUIButton& c, ScriptFunction fn) { c.AddClickTouch(ScriptCallback(std::move(fn))); })
        .Method("SetInteractable", [](CUIButton& c, bool state) { c.SetInteractable(state); })
        .Method("GoAnimation", &CUIButton::GoAnimation)
        .Method("SetShowState", &CUIButton::SetShowState)
        .Property("onClick", [](CUIButton& c) { return EventOf(c, ButtonEvent::Click); })
        .Property("onLongPress", [](CUIButton& c) { return EventOf(c, ButtonEvent::LongPress); })
        .Property("OnDoubleClick", [](CUIButton& c) { return EventOf(c, ButtonEvent::DoubleClick); })
        .Property("stateIndex", &CUIButton::stateIndex, &CUIButton::setStateIndex)
        .Property("targetImage", [](CUIButton& c) { return c.targetImage; },
                  [](CUIButton& c, Handle<Image> image) { c.targetImage = image; })
        .Property("target", [](CUIButton& c) { return c.target; },
                  [](CUIButton& c, Handle<SceneObject> o) { c.target = o; })
        .Property("m_NormalSize", &CUIButton::m_NormalSize)
        .Property("buttonStateGroup", &StateGroup, &SetStateGroup);
    b.Class<CUIPointerUp>("CUIPointerUp")
        .Base<Component>()
        .Method("OnAddPointerUpListener", [](CUIPointerUp& c, ScriptFunction fn) {
            // CUIPointerUp's callback type takes no parameters, so the script function is called
            // without the event data.
            c.OnAddPointerUpListener(ScriptCallback(std::move(fn)));
        });
    // Writing a key shows the looked-up text and consumes the key at once, so a script that writes
    // 12 reads back 0.
    b.Class<CUIText>("CUIText").Base<Text>().Property("textKey", &CUIText::textKey, &CUIText::setTextKey);
}
