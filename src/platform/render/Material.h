// Materials: a shader found by name plus values for its named properties. A material is shared
// by handle between renderers and graphics; changing it changes what all of them draw.
// Properties the shader does not declare can still be stored (and read back), but HasProperty
// answers for the shader's own declaration, as drawing code and components expect.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Shader.h"
#include "platform/render/Texture.h"

namespace Platform {

class Material;
using MaterialPtr = std::shared_ptr<Material>;

class Material {
public:
    // A material of the named shader; nullptr and one error line when no shader has that name.
    static MaterialPtr Create(std::string_view shaderName);
    explicit Material(const Shader& shader);
    Material(const Material& other) = default;  // a copy with the same property values
    Material& operator=(const Material&) = default;

    const Shader& GetShader() const { return *m_Shader; }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

    bool HasProperty(std::string_view name) const { return m_Shader->HasProperty(name); }
    void SetTexture(std::string_view name, TexturePtr texture);
    TexturePtr GetTexture(std::string_view name) const;  // nullptr when unset
    void SetColor(std::string_view name, const Color& color);
    Color GetColor(std::string_view name) const;  // opaque white when unset
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;  // 0 when unset

    // "_MainTex" and "_Color".
    TexturePtr MainTexture() const { return GetTexture(kMainTex); }
    void SetMainTexture(TexturePtr texture) { SetTexture(kMainTex, std::move(texture)); }
    Color GetMainColor() const { return GetColor(kColor); }
    void SetMainColor(const Color& color) { SetColor(kColor, color); }

    int PassCount() const { return 1; }
    // Makes this material the one immediate-mode quads draw with (Immediate.h). Every shader
    // has one pass: pass 0 returns true; any other pass changes nothing and returns false.
    bool SetPass(int pass) const;

    static constexpr std::string_view kMainTex = "_MainTex";
    static constexpr std::string_view kColor = "_Color";

private:
    struct Value {
        std::string name;
        TexturePtr texture;
        Color color;
        float number = 0.0f;
    };
    Value* FindValue(std::string_view name);
    const Value* FindValue(std::string_view name) const;
    Value& ValueFor(std::string_view name);

    const Shader* m_Shader;
    std::string m_Name;
    std::vector<Value> m_Values;
};

}  // namespace Platform
