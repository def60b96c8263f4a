#include "ui/CUIText.h"

#include "platform/scene/ComponentRegistry.h"
#include "script/CLuaBridge.h"

namespace Framework {
void RegisterCUITextTypes() {
    Platform::ComponentRegistry::Register<CUIText>("CUIText", &CUIText::ReadSettings);
}

std::string CUIText::TypeName() const { return "CUIText"; }

void CUIText::ReadSettings(CUIText& text, const Platform::ComponentSettings& s) {
    ReadText(text, s);
    text.m_TextKey = s.Int("textKey", 0);  // stored only: the lookup waits for the start step
}

void CUIText::OnStart() {
    Platform::Text::OnStart();
    RefreshText();
}

// The engine has no edit mode: the application is always running, so a written key shows at once.
void CUIText::setTextKey(int key) {
    m_TextKey = key;
    RefreshText();
}

void CUIText::RefreshText() {
    if (m_TextKey == 0) return;
    SetText(CLuaBridge::GetLanguage(m_TextKey));
    m_TextKey = 0;
}

}  // namespace Framework
