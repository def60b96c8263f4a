/*
 * Draws a sprite, or a plain coloured rectangle, as one quad that can be cut to a fill amount.
 * Setters store the settings and mark the graphic dirty; the base class's Rebuild then calls
 * OnPopulateMesh, which builds the quad from the active sprite. MainTexture follows the same
 * sprite choice, so texture and coordinates agree.
 */
#include "platform/ui/Image.h"

#include <algorithm>

namespace Platform {
namespace {

void ReadImage(Image& image, const ComponentSettings& s) {
    Graphic::ReadGraphic(image, s);
    if (s.Has("sprite")) {
        image.SetSpriteRef(s.Asset("sprite"));
        image.SetSprite(std::static_pointer_cast<const Sprite>(s.ResolveAsset("sprite", "sprite")));
    }
    // The casts accept any number because the setters fold unknown values: a stored type of 1
    // becomes Simple.
    image.SetType(static_cast<ImageType>(s.Int("type", int(image.Type()))));
    image.SetFillMethod(static_cast<FillMethod>(s.Int("fillMethod", int(image.GetFillMethod()))));
    image.SetFillAmount(s.Float("fillAmount", image.FillAmount()));
}

}  // namespace

void RegisterImageTypes() {
    ComponentRegistry::Register<Image>("Image", ReadImage);
}

// A new sprite can change both texture and coordinates, so everything is marked.
void Image::SetSprite(SpritePtr sprite) {
    if (sprite == m_Sprite) return;
    m_Sprite = std::move(sprite);
    SetAllDirty();
}

void Image::SetOverrideSprite(SpritePtr sprite) {
    if (sprite == m_OverrideSprite) return;
    m_OverrideSprite = std::move(sprite);
    SetAllDirty();
}

void Image::SetType(ImageType type) {
    m_Type = type == ImageType::Filled ? ImageType::Filled : ImageType::Simple;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method) {
    m_FillMethod = method == FillMethod::Vertical ? FillMethod::Vertical : FillMethod::Horizontal;
    SetVerticesDirty();
}

// Clamping precedes the comparison, so 1.7 on a full image changes nothing.
void Image::SetFillAmount(float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount == m_FillAmount) return;
    m_FillAmount = amount;
    SetVerticesDirty();
}

TexturePtr Image::MainTexture() const {
    if (const SpritePtr& sprite = ActiveSprite(); sprite && sprite->texture) return sprite->texture;
    return Graphic::MainTexture();
}

void Image::OnPopulateMesh(VertexBuffer& mesh) {
    const Rect r = LocalRect();
    Vec2 min = r.min, max = r.Max();
    const SpritePtr& sprite = ActiveSprite();
    Vec4 uv = sprite ? sprite->OuterUv() : Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    if (m_Type == ImageType::Filled) {
        // The mesh was cleared before this call, so returning here draws nothing.
        if (m_FillAmount <= 0.0f) return;
        if (m_FillMethod == FillMethod::Horizontal) {
            // Rectangle and texture range are cut by the same share, which crops the picture
            // instead of squeezing it. At 0.25, x from -50 to 50 ends at -25, and u from 0.5 to
            // 0.7 ends at 0.55.
            max.x = min.x + (max.x - min.x) * m_FillAmount;
            uv.z = uv.x + (uv.z - uv.x) * m_FillAmount;
        } else {
            max.y = min.y + (max.y - min.y) * m_FillAmount;
            uv.w = uv.y + (uv.w - uv.y) * m_FillAmount;
        }
    }
    mesh.AddRect(min, max, Rgba8::FromColor(DrawColor()), uv);
}

std::string Image::TypeName() const { return "Image"; }

}  // namespace Platform
