/*
 * Draws a texture, or a part of it, as a flat rectangle filling the component's local rectangle.
 * Settings pass through the same setters that code uses, so a new texture marks the material dirty
 * and a new uvRect marks the vertices dirty.
 */
#include "platform/ui/RawImage.h"

namespace Platform {
namespace {

void ReadRawImage(RawImage& image, const ComponentSettings& s) {
    Graphic::ReadGraphic(image, s);
    if (s.Has("texture")) image.SetTexture(std::static_pointer_cast<const Texture>(s.ResolveAsset("texture", "texture")));
    if (s.Has("uvRect")) {
        const ComponentSettings uv = s.Child("uvRect");
        // Anything but an array of four numbers is skipped, and the current rectangle stays.
        if (uv.IsArray() && uv.Size() == 4)
            image.SetUvRect({float(uv.At(0).AsNumber()), float(uv.At(1).AsNumber()), float(uv.At(2).AsNumber()),
                             float(uv.At(3).AsNumber())});
    }
}

}  // namespace

void RegisterRawImageTypes() {
    ComponentRegistry::Register<RawImage>("RawImage", ReadRawImage);
}

void RawImage::SetTexture(TexturePtr texture) {
    if (texture == m_Texture) return;
    m_Texture = std::move(texture);
    SetMaterialDirty();
}

void RawImage::SetUvRect(const Vec4& rect) {
    m_UvRect = rect;
    SetVerticesDirty();
}

TexturePtr RawImage::MainTexture() const { return m_Texture ? m_Texture : Graphic::MainTexture(); }

void RawImage::OnPopulateMesh(VertexBuffer& mesh) {
    const Rect r = LocalRect();
    // uvRect holds a corner and a size, but two corners are passed on: (0.25, 0, 0.5, 1) becomes
    // 0.25, 0, 0.75, 1.
    mesh.AddRect(r.min, r.Max(), Rgba8::FromColor(DrawColor()),
                 {m_UvRect.x, m_UvRect.y, m_UvRect.x + m_UvRect.z, m_UvRect.y + m_UvRect.w});
}

std::string RawImage::TypeName() const { return "RawImage"; }

}  // namespace Platform
