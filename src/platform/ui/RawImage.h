// A raw image: a graphic showing a whole texture (a render texture too), or the part of it
// named by uvRect (x, y, width, height in normalised texture coordinates).
#pragma once

#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace Platform {

class RawImage : public Graphic {
public:
    const TexturePtr& GetTexture() const { return m_Texture; }
    void SetTexture(TexturePtr texture);
    Vec4 UvRect() const { return m_UvRect; }
    void SetUvRect(const Vec4& rect);

    // The texture when set, else the material's.
    TexturePtr MainTexture() const override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<RawImage>(*this); }
    std::string TypeName() const override;

protected:
    void OnPopulateMesh(VertexBuffer& mesh) override;

private:
    TexturePtr m_Texture;
    Vec4 m_UvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace Platform
