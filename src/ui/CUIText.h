// A text whose content comes, once, from the scripts' language table: a non-zero key is looked
// up through CLuaBridge::GetLanguage at the start step and whenever a key is written, then
// consumed (set to 0), so later refreshes keep the text until a new key arrives.
#pragma once

#include "platform/ui/Text.h"

namespace Framework {

class CUIText : public Platform::Text {
public:
    int textKey() const { return m_TextKey; }
    void setTextKey(int key);
    void RefreshText();

    std::unique_ptr<Platform::Component> Clone() const override { return std::make_unique<CUIText>(*this); }
    std::string TypeName() const override;
    static void ReadSettings(CUIText& text, const Platform::ComponentSettings& settings);

protected:
    void OnStart() override;

private:
    int m_TextKey = 0;
};

}  // namespace Framework
