// Script view of the tweens: CTweenHelper (scripts build their own: CTweenHelper()), the handles
// it returns ("Tween": IsActive, Kill), the Ease and LoopType numbers its members take, and the
// UI rectangle ScrollRectSlideTo moves; the painting canvas (found on its object:
// obj:GetComponent('Painting')), fed pointer positions by the page that shows it.
#include "platform/tween/TweenLuaTraits.h"
#include "platform/ui/UiRect.h"
#include "tweens/CTweenHelper.h"
#include "tweens/Painting.h"

// The strings below are the names scripts call, so renaming a C++ member leaves scripts working
// while changing a string breaks them. A new member stays invisible to scripts until it gets its
// own entry here.
QUON_LUA_EXPOSURE(Tweens) {
    using Framework::CTweenHelper;
    using Framework::Painting;
    using Platform::TweenHandle;
    using Platform::UiRect;
    using Platform::Vec2;

    // Built through make_shared because the class derives from enable_shared_from_this, which
    // needs a shared owner before shared_from_this can work.
    b.Class<CTweenHelper>("CTweenHelper")
        .Constructor([] { return std::make_shared<CTweenHelper>(); })
        .Method("MoveXYZ", &CTweenHelper::MoveXYZ)
        .Method("LocalMove", &CTweenHelper::LocalMove)
        .Method("LocalMoveLoop", &CTweenHelper::LocalMoveLoop)
        .Method("Move", &CTweenHelper::Move)
        .Method("ScrollRectSlideTo", &CTweenHelper::ScrollRectSlideTo)
        .Method("Rotate", &CTweenHelper::Rotate)
        .Method("RotateLoop", &CTweenHelper::RotateLoop)
        .Method("ScaleXYZ", &CTweenHelper::ScaleXYZ)
        .Method("ScaleXYZLoop", &CTweenHelper::ScaleXYZLoop)
        .Method("ScaleXY", &CTweenHelper::ScaleXY)
        .Method("DOSizeDelta", &CTweenHelper::DOSizeDelta)
        .Method("Fade", &CTweenHelper::Fade)
        .Method("FadeLoop", &CTweenHelper::FadeLoop)
        .Method("FadeGroup", &CTweenHelper::FadeGroup)
        .Method("TweenColor", &CTweenHelper::TweenColor)
        .Method("TweenColorLoop", &CTweenHelper::TweenColorLoop)
        .Method("Text", &CTweenHelper::Text)
        .Method("ChineseText", &CTweenHelper::ChineseText)
        .Method("Number", &CTweenHelper::Number)
        .Method("DoValue", &CTweenHelper::DoValue)
        .Method("Pause", &CTweenHelper::Pause)
        .Method("KillAll", &CTweenHelper::KillAll)
        .Method("Kill", &CTweenHelper::Kill);

    // Equality compares the handles themselves, so two script values that hold equal handles match
    // even when they are separate objects.
    b.Class<TweenHandle>("Tween")
        .Method("IsActive", [](TweenHandle& tw) { return tw.IsActive(); })
        .Method("Kill", [](TweenHandle& tw) { tw.Kill(); })
        .Meta("__eq", [](TweenHandle a, TweenHandle b) { return a == b; });

    // Scripts pass these as plain integers in the eType and etype arguments, so each number has to
    // equal the value of the same ease in Platform::Ease.
    b.Enum("Ease", {{"Unset", 0},       {"Linear", 1},       {"InSine", 2},       {"OutSine", 3},
                    {"InOutSine", 4},   {"InQuad", 5},       {"OutQuad", 6},      {"InOutQuad", 7},
                    {"InCubic", 8},     {"OutCubic", 9},     {"InOutCubic", 10},  {"InQuart", 11},
                    {"OutQuart", 12},   {"InOutQuart", 13},  {"InQuint", 14},     {"OutQuint", 15},
                    {"InOutQuint", 16}, {"InExpo", 17},      {"OutExpo", 18},     {"InOutExpo", 19},
                    {"InCirc", 20},     {"OutCirc", 21},     {"InOutCirc", 22},   {"InElastic", 23},
                    {"OutElastic", 24}, {"InOutElastic", 25}, {"InBack", 26},     {"OutBack", 27},
                    {"InOutBack", 28},  {"InBounce", 29},    {"OutBounce", 30},   {"InOutBounce", 31}});
    // Checks the last value only: an ease added or removed before it stops the build, but two
    // eases that swap places do not.
    static_assert(static_cast<int>(Platform::Ease::InOutBounce) == 31, "the script numbering of eases is fixed");
    // Taken by ScaleXYZLoop, FadeLoop and TweenColorLoop; LocalMoveLoop and RotateLoop have no
    // loop mode argument.
    b.Enum("LoopType", {{"Restart", 0}, {"PingPong", 1}, {"Incremental", 2}});

    // Both getters return a copy, so a script moves or resizes the rectangle by assigning a whole
    // vector back, not by changing a field of the one it read.
    b.Class<UiRect>("UiRect")
        .Base<Platform::Component>()
        .Property("anchoredPosition", [](UiRect& r) { return r.AnchoredPosition(); },
                  [](UiRect& r, Vec2 p) { r.SetAnchoredPosition(p); })
        .Property("sizeDelta", [](UiRect& r) { return r.SizeDelta(); }, [](UiRect& r, Vec2 s) { r.SetSizeDelta(s); });

    // The three properties are read while stamps are made, so a change shows from the next input
    // on and leaves what is already painted alone. Material, brush texture and raw image are not
    // exposed here; they come from the component's settings.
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
