// The update screen as the benches load it: the screen with its bar, text and popup, and the
// inactive main object it hands over to (with the game's CMain on it when the bench starts the
// game too).
#pragma once

#include <string>

inline std::string UpdateScreenScene(bool withGame = false) {
    return std::string(R"({"objects": [
  {"name": "UpdateScreen", "components": [
     {"type": "CHotUpdate", "CMainObj": {"ref": "main"}, "progressBar": {"ref": "bar"}, "progressTxt": {"ref": "text"},
      "tips": {"ref": "text"}, "popPanel_root": {"ref": "pop"}, "popPanel_content": {"ref": "text"},
      "popPanel_btn1": {"ref": "button"}}],
   "children": [
     {"name": "Bar", "id": "bar", "components": [{"type": "Slider"}]},
     {"name": "Text", "id": "text", "components": [{"type": "Text"}]},
     {"name": "Pop", "id": "pop", "active": false, "components": [{"type": "Button", "id": "button"}]}]},
  {"name": "Main", "id": "main", "active": false)") +
           (withGame ? R"(, "components": [{"type": "CMain"}])" : "") + "}\n]}";
}
