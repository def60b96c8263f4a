#include "platform/ui/Text.h"

namespace Platform {

void Text::ReadText(Text& text, const ComponentSettings& s) {
    Graphic::ReadGraphic(text, s);
    text.SetText(s.String("text", text.GetText()));
    text.SetFontSize(s.Int("fontSize", text.FontSize()));
    text.SetRichText(s.Bool("richText", text.RichText()));
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Register<Text>("Text", Text::ReadText);
    return true;
}();
}  // namespace

std::string Text::TypeName() const { return "Text"; }

}  // namespace Platform
