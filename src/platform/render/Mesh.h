// A triangle mesh for mesh renderers: positions in the object's local space, optional per-vertex
// texture coordinates and colours (same count as the positions when present), and triangles as
// index triples into the positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/VertexBuffer.h"

namespace Platform {

struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<Vec2> uv;
    std::vector<Rgba8> colors;
    std::vector<uint32_t> triangles;

    // A quad of the given size centred on the origin in the x-y plane, UV 0..1.
    static std::shared_ptr<Mesh> Quad(float width, float height);
};

using MeshPtr = std::shared_ptr<const Mesh>;

}  // namespace Platform
