// An image: a graphic showing a sprite, stretched over its rectangle (simple) or cut at a fill
// amount (filled: horizontal from the left, vertical from the bottom; progress bars). Without a
// sprite it shows its colour. The override sprite, when set, is shown in its place (the
// selectable's sprite swap sets it), so the image's own sprite is never lost.
#pragma once

#include <memory>
#include <optional>

#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace Platform {

enum class ImageType { Simple = 0, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1 };

class Image : public Graphic {
public:
    const SpritePtr& Sprite() const { return m_Sprite; }
    void SetSprite(SpritePtr sprite);
    const SpritePtr& OverrideSprite() const { return m_OverrideSprite; }
    void SetOverrideSprite(SpritePtr sprite);
    // What is drawn: the override sprite, else the own one.
    const SpritePtr& ActiveSprite() const { return m_OverrideSprite ? m_OverrideSprite : m_Sprite; }
    // The sprite's name in scene data, when it came from there.
    const std::optional<AssetRef>& SpriteRef() const { return m_SpriteRef; }
    void SetSpriteRef(std::optional<AssetRef> ref) { m_SpriteRef = std::move(ref); }

    ImageType Type() const { return m_Type; }
    void SetType(ImageType type);
    FillMethod GetFillMethod() const { return m_FillMethod; }
    void SetFillMethod(FillMethod method);
    float FillAmount() const { return m_FillAmount; }
    void SetFillAmount(float amount);  // clamped to [0, 1]

    // The active sprite's texture, else the material's.
    TexturePtr MainTexture() const override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

protected:
    void OnPopulateMesh(VertexBuffer& mesh) override;

private:
    SpritePtr m_Sprite;
    SpritePtr m_OverrideSprite;
    std::optional<AssetRef> m_SpriteRef;
    ImageType m_Type = ImageType::Simple;
    FillMethod m_FillMethod = FillMethod::Horizontal;
    float m_FillAmount = 1.0f;
};

}  // namespace Platform
