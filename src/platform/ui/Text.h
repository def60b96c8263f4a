// A text: a graphic showing a UTF-8 string at a font size. richText says whether markup tags
// such as <color=#f00>...</color> are honoured (they then take no room on screen).
// Drawn with its font (the default font when none is set) through TextLayout: alignment, wrap
// inside the rectangle, line spacing; the mesh is refilled when the text, its settings, its
// rectangle or its scale on screen change.
#pragma once

#include <string>
#include <string_view>

#include "platform/render/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"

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

    // The font drawn with; nullptr: the default font.
    const FontPtr& GetFont() const { return m_Font; }
    void SetFont(FontPtr font);
    TextAnchor Alignment() const { return m_Alignment; }
    void SetAlignment(TextAnchor alignment);
    HorizontalWrapMode HorizontalOverflow() const { return m_HorizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode VerticalOverflow() const { return m_VerticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    float LineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);

    // The font's glyph atlas.
    TexturePtr MainTexture() const override;
    const MaterialPtr& DefaultGraphicMaterial() const override;
    void CheckRectangle() override;
    // Lays the text out only while the screen is drawn (fonts load and glyphs rasterise on
    // first use, which runs that draw nothing never pay); otherwise it stays dirty until then.
    void Rebuild(CanvasUpdate update) override;
    // The laid-out block's size after the last fill, in local units.
    Vec2 PreferredSize() const { return m_Layout.Extent(); }

    Text() = default;
    Text(const Text& other);
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    static void ReadText(Text& text, const ComponentSettings& settings);

protected:
    void OnPopulateMesh(VertexBuffer& mesh) override;

private:
    std::string m_Text;
    int m_FontSize = 14;
    bool m_RichText = true;
    FontPtr m_Font;
    TextAnchor m_Alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode m_HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_VerticalOverflow = VerticalWrapMode::Truncate;
    float m_LineSpacing = 1.0f;
    float m_FilledPixelScale = 0.0f;
    TextLayout m_Layout;
};

}  // namespace Platform
