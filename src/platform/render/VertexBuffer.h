// The UI mesh that graphics fill: quads of four vertices, in the graphic's local space (its UI
// rectangle's pivot at the origin, canvas units). Corners go around the quad (bottom left, top
// left, top right, bottom right for an upright quad); the drawing code splits each quad into the
// triangles 0-1-2 and 2-3-0. Clearing keeps the storage, so refilling every frame allocates
// nothing once the buffer has grown to its size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/Math.h"

namespace Platform {

// A colour of four 8-bit channels, the vertex colour of UI meshes and particles.
struct Rgba8 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba8&) const = default;

    static Rgba8 FromColor(const Color& c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    // 0xRRGGBBAA
    uint32_t Rgba() const { return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | a; }
};

struct UiVertex {
    Vec3 position{0.0f};
    Rgba8 color;
    Vec2 uv{0.0f};

    // The vertex every filled vertex starts from: at the origin, white, texture coordinate 0.
    static UiVertex Default() { return {}; }
};

class VertexBuffer {
public:
    void Clear() { m_Vertices.clear(); }
    void AddQuad(const UiVertex (&quad)[4]) { m_Vertices.insert(m_Vertices.end(), quad, quad + 4); }
    // An axis-aligned quad over rect (local space) with one colour and a UV rectangle
    // (left, bottom, right, top).
    void AddRect(const Vec2& min, const Vec2& max, Rgba8 color, const Vec4& uv);
    void Reserve(size_t quads) { m_Vertices.reserve(quads * 4); }

    const std::vector<UiVertex>& Vertices() const { return m_Vertices; }
    size_t VertexCount() const { return m_Vertices.size(); }
    size_t QuadCount() const { return m_Vertices.size() / 4; }
    bool Empty() const { return m_Vertices.empty(); }

private:
    std::vector<UiVertex> m_Vertices;
};

inline Rgba8 Rgba8::FromColor(const Color& c) {
    // Not a number (a colour computed from infinite settings) reads as 0, like any value below 0.
    auto channel = [](float v) { return uint8_t(!(v > 0.0f) ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f)); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

inline void VertexBuffer::AddRect(const Vec2& min, const Vec2& max, Rgba8 color, const Vec4& uv) {
    const UiVertex quad[4] = {{{min.x, min.y, 0.0f}, color, {uv.x, uv.y}},
                              {{min.x, max.y, 0.0f}, color, {uv.x, uv.w}},
                              {{max.x, max.y, 0.0f}, color, {uv.z, uv.w}},
                              {{max.x, min.y, 0.0f}, color, {uv.z, uv.y}}};
    AddQuad(quad);
}

}  // namespace Platform
