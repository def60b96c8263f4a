// Script view of the tweens: CTweenHelper (scripts build their own: CTweenHelper()), the handles
// it returns ("Tween": IsActive, Kill), the Ease and LoopMode numbers its members take, and the
// UI rectangle ScrollRectSlideTo moves; the painting canvas (found on its object:
// obj:FindComponent('Painting')), fed pointer positions by the page that shows it.
#include <optional>

#include "platform/tween/TweenLuaTraits.h"
#include "platform/ui/UiRect.h"
#include "tweens/CTweenHelper.h"
#include "tweens/Painting.h"

namespace {

// A member that made no tween (its object lacks the component it animates) returns nil.
template <class... A>
auto NilWhenNoTween(Platform::TweenHandle (Framework::CTweenHelper::*member)(A...)) {
    // A is deduced from the member's own signature, so the script binding sees the same parameter
    // types behind the helper argument. Only members returning a TweenHandle fit; the others are
    // bound directly.
    return [member](Framework::CTweenHelper& helper, A... args) -> std::optional<Platform::TweenHandle> {
        Platform::TweenHandle tw = (helper.*member)(args...);
        if (tw.IsNull()) return std::nullopt;
        return tw;
    };
}

}  // namespace

// The quoted names are what scripts call. Renaming a C++ member leaves scripts working as long as
// its string stays, while changing a string breaks every script that uses it.
QUON_LUA_EXPOSURE(Tweens) {
    using Framework::CTweenHelper;
    using Framework::Painting;
    using Platform::TweenHandle;
    using Platform::UiRect;
    using Platform::Vec2;

    // Each constructor call makes a separate helper, held by a shared_ptr because the class
    // derives from enable_shared_from_this, which needs such an owner to hand out further shared
    // pointers.
    b.Class<CTweenHelper>("CTweenHelper")
        .Constructor([] { return std::make_shared<CTweenHelper>(); })
        .Method("MoveXYZ", NilWhenNoTween(&CTweenHelper::MoveXYZ))
        .Method("LocalMove", NilWhenNoTween(&CTweenHelper::LocalMove))
        .Method("LocalMoveLoop", NilWhenNoTween(&CTweenHelper::LocalMoveLoop))
        .Method("Move", NilWhenNoTween(&CTweenHelper::Move))
        .Method("ScrollRectSlideTo", &CTweenHelper::ScrollRectSlideTo)
        .Method("Rotate", NilWhenNoTween(&CTweenHelper::Rotate))
        .Method("RotateLoop", NilWhenNoTween(&CTweenHelper::RotateLoop))
        .Method("ScaleXYZ", NilWhenNoTween(&CTweenHelper::ScaleXYZ))
        .Method("ScaleXYZLoop", NilWhenNoTween(&CTweenHelper::ScaleXYZLoop))
        .Method("ScaleXY", NilWhenNoTween(&CTweenHelper::ScaleXY))
        .Method("DOSizeDelta", NilWhenNoTween(&CTweenHelper::DOSizeDelta))
        .Method("Fade", NilWhenNoTween(&CTweenHelper::Fade))
        .Method("FadeLoop", NilWhenNoTween(&CTweenHelper::FadeLoop))
        .Method("FadeGroup", NilWhenNoTween(&CTweenHelper::FadeGroup))
        .Method("TweenColor", NilWhenNoTween(&CTweenHelper::TweenColor))
        .Method("TweenColorLoop", NilWhenNoTween(&CTweenHelper::TweenColorLoop))
        .Method("Text", NilWhenNoTween(&CTweenHelper::Text))
        .Method("ChineseText", NilWhenNoTween(&CTweenHelper::ChineseText))
        .Method("Number", NilWhenNoTween(&CTweenHelper::Number))
        .Method("DoValue", NilWhenNoTween(&CTweenHelper::DoValue))
        .Method("Pause", &CTweenHelper::Pause)
        .Method("KillAll", &CTweenHelper::KillAll)
        // nil, what a member returns when it made no tween, is killed as nothing.
        .Method("Kill", [](CTweenHelper& helper, const std::optional<TweenHandle>& tw) {
            if (tw) helper.Kill(*tw);
        });

    // Equality compares the handles themselves. Without __eq, Lua would compare the wrapper
    // objects, and two wrappers of one tween would count as different.
    b.Class<TweenHandle>("Tween")
        .Method("IsActive", [](TweenHandle& tw) { return tw.IsActive(); })
        .Method("Kill", [](TweenHandle& tw) { tw.Kill(); })
        .Meta("__eq", [](TweenHandle a, TweenHandle b) { return a == b; });

    // Scripts pass these as plain integers for the helper's etype arguments, so each number has to
    // equal the engine's value for that ease: Ease.OutQuad arrives as 6.
    b.Enum("Ease", {{"Unset", 0},       {"Linear", 1},       {"InSine", 2},       {"OutSine", 3},
                    {"InOutSine", 4},   {"InQuad", 5},       {"OutQuad", 6},      {"InOutQuad", 7},
                    {"InCubic", 8},     {"OutCubic", 9},     {"InOutCubic", 10},  {"InQuart", 11},
                    {"OutQuart", 12},   {"InOutQuart", 13},  {"InQuint", 14},     {"OutQuint", 15},
                    {"InOutQuint", 16}, {"InExpo", 17},      {"OutExpo", 18},     {"InOutExpo", 19},
                    {"InCirc", 20},     {"OutCirc", 21},     {"InOutCirc", 22},   {"InElastic", 23},
                    {"OutElastic", 24}, {"InOutElastic", 25}, {"InBack", 26},     {"OutBack", 27},
                    {"InOutBack", 28},  {"InBounce", 29},    {"OutBounce", 30},   {"InOutBounce", 31}});
    // Pins the last value only. An ease added or removed in the engine's list that shifts it stops
    // the build, but two swapped entries would not, so compare the table by hand after a change
    // there.
    static_assert(static_cast<int>(Platform::Ease::InOutBounce) == 31, "the script numbering of eases is fixed");
    // Taken by ScaleXYZLoop, FadeLoop and TweenColorLoop. LocalMoveLoop and RotateLoop have no
    // loop mode argument.
    b.Enum("LoopMode", {{"Restart", 0}, {"PingPong", 1}, {"Incremental", 2}});

    // Both getters return copies, so a script moves the rectangle by assigning a whole Vec2;
    // changing x on the value it read alters only the copy.
    b.Class<UiRect>("UiRect")
        .Base<Platform::Component>()
        .Property("anchorOffset", [](UiRect& r) { return r.AnchorOffset(); },
                  [](UiRect& r, Vec2 p) { r.SetAnchorOffset(p); })
        .Property("sizeOffset", [](UiRect& r) { return r.SizeOffset(); }, [](UiRect& r, Vec2 s) { r.SetSizeOffset(s); });

    // No constructor is bound, so scripts cannot make a Painting through this class. The three
    // properties are read afresh for each input: a new brushColor colours the next batch and
    // leaves earlier paint as it is, and a num of 0 or less draws no stamps from a stroke's fourth
    // input on.
    b.Class<Painting>("Painting")
        .Base<Platform::Component>()
        .Method("OnMouseMove", &Painting::OnMouseMove)
        .Method("OnMouseUp", &Painting::OnMouseUp)
        .Method("OnClickClear", &Painting::OnClickClear)
        .Method("SaveToPng", &Painting::SaveToPng)
        .Property("originScale", &Painting::originScale)
        .Property("brushColor", &Painting::brushColor)
        .Property("num", &Painting::num);
}
