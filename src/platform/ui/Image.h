// An image: a graphic showing a sprite (the sprite is an asset the renderer interprets; until a
// renderer exists it is an opaque reference that scene data and clones carry along).
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Graphic.h"

namespace Platform {

class Image : public Graphic {
public:
    const std::shared_ptr<void>& Sprite() const { return m_Sprite; }
    void SetSprite(std::shared_ptr<void> sprite) { m_Sprite = std::move(sprite); }
    // The sprite's name in scene data, when it came from there.
    const std::optional<AssetRef>& SpriteRef() const { return m_SpriteRef; }
    void SetSpriteRef(std::optional<AssetRef> ref) { m_SpriteRef = std::move(ref); }

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
    // Defined with the type's scene-data registration, so using the type links it in.
    std::string TypeName() const override;

private:
    std::shared_ptr<void> m_Sprite;
    std::optional<AssetRef> m_SpriteRef;
};

}  // namespace Platform
