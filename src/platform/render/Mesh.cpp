/*
 * Builds a quad from four corners, clockwise from the bottom left seen from +Z, and two triangles
 * sharing the diagonal 0-2.
 */
#include "platform/render/Mesh.h"

namespace Platform {

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    auto mesh = std::make_shared<Mesh>();
    const float x = width * 0.5f, y = height * 0.5f;
    mesh->vertices = {{-x, -y, 0.0f}, {-x, y, 0.0f}, {x, y, 0.0f}, {x, -y, 0.0f}};
    mesh->uv = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    mesh->triangles = {0, 1, 2, 2, 3, 0};
    return mesh;
}

}  // namespace Platform
