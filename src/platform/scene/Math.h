// Vector, quaternion and colour types of the engine layer (glm underneath).
// Euler angles are in degrees and applied in the order Z, then X, then Y (roll, pitch, yaw):
// rotation = yaw(Y) * pitch(X) * roll(Z).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
};

Quat QuatFromEuler(const Vec3& degrees);
Vec3 EulerFromQuat(const Quat& q);  // each angle in [0, 360)
inline Quat IdentityQuat() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }
Color Lerp(const Color& a, const Color& b, float t);

}  // namespace Platform
