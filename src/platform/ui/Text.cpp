/*
 * Feeds a text's settings to TextLayout and refills the mesh when something it depends on changes.
 * Setters only mark the graphic dirty; the layout itself runs in OnPopulateMesh, reached through
 * Rebuild while the screen is drawn. The pixel scale used for a fill is remembered, so
 * CheckRectangle can notice that the canvas scale has changed since.
 */
#include "platform/ui/Text.h"

#include "platform/render/FrameRenderer.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

// Copies settings only. The filled pixel scale starts at 0, which PixelScale never returns, so the
// copy's first CheckRectangle marks it dirty.
Text::Text(const Text& other)
    : Graphic(other),
      m_Text(other.m_Text),
      m_FontSize(other.m_FontSize),
      m_RichText(other.m_RichText),
      m_Font(other.m_Font),
      m_Alignment(other.m_Alignment),
      m_HorizontalOverflow(other.m_HorizontalOverflow),
      m_VerticalOverflow(other.m_VerticalOverflow),
      m_LineSpacing(other.m_LineSpacing) {}

void Text::SetFont(FontPtr font) {
    m_Font = std::move(font);
    // A font brings its own atlas texture, so marking the vertices alone would not be enough.
    SetAllDirty();
}

void Text::SetAlignment(TextAnchor alignment) {
    m_Alignment = alignment;
    SetVerticesDirty();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    m_HorizontalOverflow = mode;
    SetVerticesDirty();
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    m_VerticalOverflow = mode;
    SetVerticesDirty();
}

void Text::SetLineSpacing(float spacing) {
    m_LineSpacing = spacing;
    SetVerticesDirty();
}

TexturePtr Text::MainTexture() const {
    const FontPtr font = m_Font ? m_Font : Font::Default();
    if (font) return font->Atlas();
    return Graphic::MainTexture();
}

const MaterialPtr& Text::DefaultGraphicMaterial() const {
    static const MaterialPtr material = Material::Create(Shaders::kUiText);
    return material;
}

namespace {
// Screen pixels per local unit along x: the canvas's scale and any scale below it.
float PixelScale(const SceneObject& object) {
    const float scale = std::abs(object.LossyScale().x);
    // The layout divides by this scale, so an object scaled to almost nothing is laid out as if at
    // 1.
    return scale > 1e-4f ? scale : 1.0f;
}
}  // namespace

void Text::CheckRectangle() {
    Graphic::CheckRectangle();
    // A changed scale needs glyphs of another pixel size even when the local rectangle stays the
    // same.
    if (PixelScale(Object()) != m_FilledPixelScale) SetVerticesDirty();
}

void Text::Rebuild(CanvasUpdate update) {
    const FrameRenderer* frame = Engine::Current().FindService<FrameRenderer>();
    if (frame && frame->ScreenDrawing()) Graphic::Rebuild(update);
}

void Text::OnPopulateMesh(VertexBuffer& mesh) {
    m_FilledPixelScale = PixelScale(Object());
    // This local pointer shares ownership of the font while the settings carry it as a raw
    // pointer.
    const FontPtr font = m_Font ? m_Font : Font::Default();
    TextLayoutSettings settings;
    settings.font = font.get();
    settings.fontSize = m_FontSize;
    settings.pixelScale = m_FilledPixelScale;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    settings.horizontalOverflow = m_HorizontalOverflow;
    settings.verticalOverflow = m_VerticalOverflow;
    settings.richText = m_RichText;
    settings.color = DrawColor();
    m_Layout.Layout(m_Text, settings, LocalRect(), mesh);
}

void Text::ReadText(Text& text, const ComponentSettings& s) {
    Graphic::ReadGraphic(text, s);
    text.SetText(s.String("text", text.GetText()));
    text.SetFontSize(s.Int("fontSize", text.FontSize()));
    text.SetRichText(s.Bool("richText", text.RichText()));
    if (s.Has("font")) text.SetFont(std::static_pointer_cast<Font>(s.ResolveAsset("font", "font")));
    // Clamped to the nine anchors, since the layout derives row and column from the number.
    text.SetAlignment(static_cast<TextAnchor>(std::clamp(s.Int("alignment", int(text.Alignment())), 0, 8)));
    // Comparing with 0 turns other non-zero numbers into Overflow, so no value outside the enum
    // gets in.
    text.SetHorizontalOverflow(static_cast<HorizontalWrapMode>(s.Int("horizontalOverflow", int(text.HorizontalOverflow())) != 0));
    text.SetVerticalOverflow(static_cast<VerticalWrapMode>(s.Int("verticalOverflow", int(text.VerticalOverflow())) != 0));
    text.SetLineSpacing(s.Float("lineSpacing", text.LineSpacing()));
}

void RegisterTextTypes() {
    ComponentRegistry::Register<Text>("Text", Text::ReadText);
}

std::string Text::TypeName() const { return "Text"; }

}  // namespace Platform
