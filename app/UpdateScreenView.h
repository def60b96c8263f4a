// How `quon run` shows the update screen on a terminal or in a log: the first scene (the update
// screen with CHotUpdate and its eight fields, and the inactive main object with CMain), the
// bar and text as a progress line that updates in place (on a terminal) or one line per state
// change (otherwise), popups printed with their message, and clicks of the input timeline.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hotupdate/CHotUpdate.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace QuonApp {

// The screen is a canvas laid out for a 1080 x 1920 reference (fitted to any screen by the
// scaler): the bar and its texts near the bottom, the popup centred. The popup's panel and
// button are raycast targets, so presses on the popup never reach what lies under it.
constexpr const char* kUpdateScene = R"({"objects": [
  {"name": "UpdateScreen", "id": "screen", "components": [
     {"type": "Canvas"},
     {"type": "UiRect"},
     {"type": "CanvasScaler", "id": "scaler", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0},
     {"type": "CHotUpdate",
      "CMainObj": {"ref": "main"}, "progressBar": {"ref": "bar"}, "progressTxt": {"ref": "barText"},
      "tips": {"ref": "tips"}, "popPanel_root": {"ref": "pop"}, "popPanel_content": {"ref": "popText"},
      "popPanel_btn1": {"ref": "popButton"}, "canvasScaler": {"ref": "scaler"}}],
   "children": [
     {"name": "Background", "components": [
        {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
        {"type": "Image", "color": [0.07, 0.09, 0.16, 1], "raycastTarget": false}],
      "children": [
        {"name": "Title", "components": [
           {"type": "UiRect", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeOffset": [1000, 160], "anchorOffset": [0, 260]},
           {"type": "Text", "text": "<b>quon</b>", "fontSize": 120, "alignment": 4, "color": [0.93, 0.82, 0.45, 1], "raycastTarget": false}]}]},
     {"name": "ProgressBar", "id": "bar", "active": false, "components": [
        {"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "sizeOffset": [900, 36], "anchorOffset": [0, 300]},
        {"type": "Image", "color": [0.2, 0.23, 0.3, 1], "raycastTarget": false},
        {"type": "Slider", "fillRect": {"ref": "barFill"}}],
      "children": [
        {"name": "Fill", "id": "barFill", "components": [
           {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeOffset": [0, 0]},
           {"type": "Image", "color": [0.3, 0.75, 0.95, 1], "raycastTarget": false}]}]},
     {"name": "ProgressText", "id": "barText", "components": [
        {"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "sizeOffset": [900, 60], "anchorOffset": [0, 370]},
        {"type": "Text", "fontSize": 36, "alignment": 4, "raycastTarget": false}]},
     {"name": "Tips", "id": "tips", "components": [
        {"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "sizeOffset": [900, 60], "anchorOffset": [0, 220]},
        {"type": "Text", "text": "First start: preparing the game resources", "fontSize": 32, "alignment": 4, "color": [0.7, 0.74, 0.82, 1], "raycastTarget": false}]},
     {"name": "PopPanel", "id": "pop", "active": false, "components": [
        {"type": "UiRect", "sizeOffset": [840, 520]},
        {"type": "Image", "color": [0.12, 0.14, 0.18, 0.94]}],
      "children": [
        {"name": "PopContent", "id": "popText", "components": [
           {"type": "UiRect", "sizeOffset": [760, 300], "anchorOffset": [0, 70]},
           {"type": "Text", "fontSize": 36, "alignment": 4, "raycastTarget": false}]},
        {"name": "PopButton", "id": "popButton", "components": [
           {"type": "UiRect", "sizeOffset": [320, 110], "anchorOffset": [0, -170]},
           {"type": "Image", "id": "popButtonFace", "color": [0.2, 0.6, 0.35, 1]},
           {"type": "CUICollider"},
           {"type": "CUIButton", "transition": 1, "targetGraphic": {"ref": "popButtonFace"}}],
         "children": [
           {"name": "PopButtonLabel", "components": [
              {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
              {"type": "Text", "text": "确定", "fontSize": 40, "alignment": 4, "raycastTarget": false}]}]}]}]},
  {"name": "Main", "id": "main", "active": false, "components": [{"type": "CMain"}]}
]})";

inline Framework::CHotUpdate* LoadUpdateScene() {
    auto objects = Platform::LoadScene(Platform::SceneData::Parse(kUpdateScene));
    return objects.front()->FindComponent<Framework::CHotUpdate>();
}

inline const char* StateName(int state) {
    static const char* names[] = {"HUS_None", "HUS_解压资源", "HUS_检测热更新", "HUS_正在热更新", "HUS_热更完毕"};
    return state >= 0 && state <= 4 ? names[state] : "?";
}

class UpdateScreenView {
public:
    // Where the view's lines go: to stdout and a log file (line), or to the file alone
    // (fileLine: a state a terminal shows in place). Without them, stdout.
    using LineOut = std::function<void(const std::string&)>;
    explicit UpdateScreenView(bool terminal, LineOut line = {}, LineOut fileLine = {})
        : m_Terminal(terminal), m_Line(std::move(line)), m_FileLine(std::move(fileLine)) {}

    // A line of the run's own, below the progress line.
    void Say(const std::string& text) {
        Clear();
        if (m_Line) {
            m_Line(text);
        } else {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        }
    }

    // Called around every log line, so a progress line never garbles the log.
    void BeforeLogLine() {
        if (m_LineShown) std::fputs("\r\033[K", stdout);
    }
    void AfterLogLine() {
        if (m_LineShown) Draw();
    }

    // After each frame of the start.
    void Observe(const Framework::CHotUpdate* screen) {
        if (!screen) return;
        const int state = screen->curState;
        const bool active = screen->Object().IsActive();
        std::string text = screen->progressTxt ? screen->progressTxt->GetText() : "";
        float fraction = 0.0f;
        bool barShown = false;
        if (auto* bar = screen->progressBar.Get()) {
            barShown = bar->Object().SwitchedOn();
            fraction = bar->NormalizedValue();
        }
        if (screen->PopupShown()) {
            std::string message = screen->PopupMessage();
            if (!m_PopupShown || message != m_PopupMessage) Say("popup: " + message);
            m_PopupShown = true;
            m_PopupMessage = message;
        } else {
            m_PopupShown = false;
        }
        if (m_Terminal) {
            m_Text = text;
            m_Fraction = barShown ? fraction : -1.0f;
            if (!active) {
                Clear();
                return;
            }
            // Redrawn when it changes, at most every 50 ms within one state.
            const auto now = std::chrono::steady_clock::now();
            if (state != m_State || now - m_LastDraw >= std::chrono::milliseconds(50)) {
                m_State = state;
                m_LastDraw = now;
                m_LineShown = true;
                Draw();
            }
            return;
        }
        // Without a terminal the states are printed by Watch, as they change.
    }
    // Without a terminal: one line per state, printed the moment the screen enters it, with
    // the text it shows for it (so a state that lasts less than a frame is seen too).
    // On a terminal the states go to the log file alone.
    void Watch(Framework::CHotUpdate* screen) {
        if (!screen) return;
        screen->onStateChanged = [this](Framework::CHotUpdate::HotUpdateState state, const std::string& text) {
            if (m_Terminal) {
                if (state != m_FileState && m_FileLine) m_FileLine(StateLine(state, text));
                m_FileState = state;
                return;
            }
            if (state == m_State) return;
            m_State = state;
            Say(StateLine(state, text));
        };
    }
    void Clear() {
        if (m_LineShown) {
            std::fputs("\r\033[K", stdout);
            std::fflush(stdout);
        }
        m_LineShown = false;
    }
    bool PopupShown() const { return m_PopupShown; }
    const std::string& PopupMessage() const { return m_PopupMessage; }

private:
    static std::string StateLine(int state, const std::string& text) {
        // A state without a text (HUS_None) prints its name alone, with no trailing space.
        return std::string("update screen: ") + StateName(state) + (text.empty() ? "" : " ") + text;
    }
    void Draw() {
        std::string bar;
        if (m_Fraction >= 0.0f) {
            const int width = 30, filled = static_cast<int>(m_Fraction * width + 0.5f);
            bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
        }
        std::printf("\r\033[K%s%s", bar.c_str(), m_Text.c_str());
        std::fflush(stdout);
    }
    std::chrono::steady_clock::time_point m_LastDraw{};

    bool m_Terminal;
    LineOut m_Line, m_FileLine;
    int m_FileState = -1;
    bool m_LineShown = false;
    std::string m_Text;
    float m_Fraction = -1.0f;
    int m_State = -1;
    bool m_PopupShown = false;
    std::string m_PopupMessage;
};

}  // namespace QuonApp
