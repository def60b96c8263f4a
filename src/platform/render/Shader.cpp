#include "platform/render/Shader.h"

#include <memory>

namespace Platform {
namespace {

// One vertex stage for all: the UI, sprites, particles and immediate quads share the layout.
constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_matrix;
out vec4 v_color;
out vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

// Texture times vertex colour times the material's colour.
constexpr const char* kTintedTexture = R"(#version 300 es
precision mediump float;
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 o_color;
void main() {
    o_color = texture(_MainTex, v_uv) * v_color * _Color;
}
)";

// Glyph atlases and alpha-only brushes keep coverage in the red channel.
constexpr const char* kTextureAlpha = R"(#version 300 es
precision mediump float;
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 o_color;
void main() {
    o_color = vec4(v_color.rgb, v_color.a * texture(_MainTex, v_uv).r) * _Color;
}
)";

constexpr const char* kNothing = R"(#version 300 es
precision mediump float;
out vec4 o_color;
void main() { discard; }
)";

std::vector<ShaderProperty> TextureAndColor() {
    return {{"_MainTex", ShaderPropertyKind::Texture}, {"_Color", ShaderPropertyKind::Color}};
}

const std::vector<std::unique_ptr<Shader>>& Registry() {
    static const std::vector<std::unique_ptr<Shader>> shaders = [] {
        std::vector<std::unique_ptr<Shader>> list;
        auto add = [&](std::string_view name, const char* fragment, std::vector<ShaderProperty> properties,
                       BlendMode blend, bool hidden = false) {
            list.push_back(std::make_unique<Shader>(std::string(name), kVertex, fragment, std::move(properties),
                                                    blend, hidden));
        };
        add(Shaders::kUiDefault, kTintedTexture, TextureAndColor(), BlendMode::Alpha);
        add(Shaders::kSpriteDefault, kTintedTexture, TextureAndColor(), BlendMode::Alpha);
        add(Shaders::kParticles, kTintedTexture, TextureAndColor(), BlendMode::Alpha);
        add(Shaders::kParticlesAdditive, kTintedTexture, TextureAndColor(), BlendMode::Additive);
        add(Shaders::kBrush, kTintedTexture, TextureAndColor(), BlendMode::Alpha);
        add(Shaders::kUnlitTexture, kTintedTexture, TextureAndColor(), BlendMode::Opaque);
        add(Shaders::kUiText, kTextureAlpha, TextureAndColor(), BlendMode::Alpha);
        // Keeps the texture property so code that reads "_MainTex" of a particle renderer's
        // material still finds it; draws nothing in the scene (the UI canvas draws the particles).
        add(Shaders::kUiParticlesHidden, kNothing, TextureAndColor(), BlendMode::Alpha, true);
        return list;
    }();
    return shaders;
}

}  // namespace

const Shader* Shader::Find(std::string_view name) {
    for (const auto& shader : Registry())
        if (shader->Name() == name) return shader.get();
    return nullptr;
}

std::vector<std::string> Shader::Names() {
    std::vector<std::string> names;
    for (const auto& shader : Registry()) names.push_back(shader->Name());
    return names;
}

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
    for (const auto& property : m_Properties)
        if (property.name == name) return &property;
    return nullptr;
}

bool Shader::HasProperty(std::string_view name) const { return FindProperty(name) != nullptr; }

}  // namespace Platform
