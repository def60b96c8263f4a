// Shaders found by name: a registry of GLSL ES 3 programs built into the engine. Every program
// reads the same vertex layout (position, colour, texture coordinate) and the matrix uniform;
// what else it reads it declares as named properties ("_MainTex", "_Color"), which materials set.
// A shader marked hidden draws nothing: a renderer whose material uses it is skipped.
// The registry is program-wide and fixed; the GPU program is compiled on first draw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class ShaderPropertyKind { Texture, Color, Float };

struct ShaderProperty {
    std::string name;
    ShaderPropertyKind kind;
};

enum class BlendMode {
    Alpha,     // src * a + dst * (1 - a)
    Additive,  // src * a + dst
    Opaque,    // src
};

class Shader {
public:
    // The shader of that name, or nullptr (no log: callers say what they wanted it for).
    static const Shader* Find(std::string_view name);
    // Every registered name, in registration order.
    static std::vector<std::string> Names();

    const std::string& Name() const { return m_Name; }
    const std::vector<ShaderProperty>& Properties() const { return m_Properties; }
    bool HasProperty(std::string_view name) const;
    const ShaderProperty* FindProperty(std::string_view name) const;
    BlendMode Blend() const { return m_Blend; }
    bool Hidden() const { return m_Hidden; }
    const char* VertexSource() const { return m_Vertex; }
    const char* FragmentSource() const { return m_Fragment; }

    Shader(std::string name, const char* vertex, const char* fragment, std::vector<ShaderProperty> properties,
           BlendMode blend, bool hidden)
        : m_Name(std::move(name)),
          m_Vertex(vertex),
          m_Fragment(fragment),
          m_Properties(std::move(properties)),
          m_Blend(blend),
          m_Hidden(hidden) {}

private:
    std::string m_Name;
    const char* m_Vertex;
    const char* m_Fragment;
    std::vector<ShaderProperty> m_Properties;
    BlendMode m_Blend;
    bool m_Hidden;
};

// The names the engine's own code asks for.
namespace Shaders {
inline constexpr std::string_view kUiDefault = "UI/Default";
inline constexpr std::string_view kSpriteDefault = "Sprites/Default";
inline constexpr std::string_view kParticles = "Particles/Alpha Blended";
inline constexpr std::string_view kParticlesAdditive = "Particles/Additive";
inline constexpr std::string_view kBrush = "UI/Brush";
inline constexpr std::string_view kUiParticlesHidden = "UI/Particles/Hidden";
inline constexpr std::string_view kUnlitTexture = "Unlit/Texture";
inline constexpr std::string_view kUiText = "UI/Text";  // coverage in the texture's red channel
}  // namespace Shaders

}  // namespace Platform
