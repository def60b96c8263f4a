#include "platform/ui/Image.h"

namespace Platform {
namespace {

void ReadImage(Image& image, const ComponentSettings& s) {
    Graphic::ReadGraphic(image, s);
    if (s.Has("sprite")) {
        image.SetSpriteRef(s.Asset("sprite"));
        image.SetSprite(std::static_pointer_cast<const Sprite>(s.ResolveAsset("sprite", "sprite")));
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Register<Image>("Image", ReadImage);
    return true;
}();

}  // namespace
std::string Image::TypeName() const { return "Image"; }

}  // namespace Platform
