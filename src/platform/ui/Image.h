// An image: a graphic showing a sprite. The override sprite, when set, is shown in its place
// (the selectable's sprite swap sets it), so the image's own sprite is never lost.
#pragma once

#include <memory>
#include <optional>

#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace Platform {

class Image : public Graphic {
public:
    const SpritePtr& Sprite() const { return m_Sprite; }
    void SetSprite(SpritePtr sprite) { m_Sprite = std::move(sprite); }
    const SpritePtr& OverrideSprite() const { return m_OverrideSprite; }
    void SetOverrideSprite(SpritePtr sprite) { m_OverrideSprite = std::move(sprite); }
    // What is drawn: the override sprite, else the own one.
    const SpritePtr& ActiveSprite() const { return m_OverrideSprite ? m_OverrideSprite : m_Sprite; }
    // The sprite's name in scene data, when it came from there.
    const std::optional<AssetRef>& SpriteRef() const { return m_SpriteRef; }
    void SetSpriteRef(std::optional<AssetRef> ref) { m_SpriteRef = std::move(ref); }

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    SpritePtr m_Sprite;
    SpritePtr m_OverrideSprite;
    std::optional<AssetRef> m_SpriteRef;
};

}  // namespace Platform
