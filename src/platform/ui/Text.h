// A text: a graphic showing a UTF-8 string at a font size. richText says whether markup tags
// such as <color=#f00>...</color> are honoured (they then take no room on screen).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Graphic.h"

namespace Platform {

class Text : public Graphic {
public:
    const std::string& GetText() const { return m_Text; }
    void SetText(std::string_view text) {
        if (text == m_Text) return;
        m_Text.assign(text);
        SetVerticesDirty();
    }
    int FontSize() const { return m_FontSize; }
    void SetFontSize(int size) {
        m_FontSize = size;
        SetVerticesDirty();
    }
    bool RichText() const { return m_RichText; }
    void SetRichText(bool value) {
        m_RichText = value;
        SetVerticesDirty();
    }

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    static void ReadText(Text& text, const ComponentSettings& settings);

private:
    std::string m_Text;
    int m_FontSize = 14;
    bool m_RichText = true;
};

}  // namespace Platform
