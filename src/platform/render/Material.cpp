/*
 * Keeps a material's property values in a small list searched by name, and hands the material to
 * Immediate when its pass is set. Setters go through ValueFor, which adds a missing entry; getters
 * go through FindValue, which adds nothing and lets them return a default.
 */
#include "platform/render/Material.h"

#include "platform/loop/Log.h"
#include "platform/render/Immediate.h"

namespace Platform {

MaterialPtr Material::Create(std::string_view shaderName) {
    const Shader* shader = Shader::Find(shaderName);
    if (!shader) {
        Log::Error("Material: no shader named \"" + std::string(shaderName) + "\"");
        return nullptr;
    }
    return std::make_shared<Material>(*shader);
}

Material::Material(const Shader& shader) : m_Shader(&shader), m_Name(shader.Name()) {}

Material::Value* Material::FindValue(std::string_view name) {
    // Linear search; the pointer it returns holds only until m_Values next grows.
    for (auto& value : m_Values)
        if (value.name == name) return &value;
    return nullptr;
}

const Material::Value* Material::FindValue(std::string_view name) const {
    return const_cast<Material*>(this)->FindValue(name);
}

// One entry has room for a texture, a colour and a number, so setting one kind under a name leaves
// the other two as they were. The reference must be used before another name is added.
Material::Value& Material::ValueFor(std::string_view name) {
    if (Value* found = FindValue(name)) return *found;
    m_Values.push_back({std::string(name), nullptr, Color{}, 0.0f});
    return m_Values.back();
}

void Material::SetTexture(std::string_view name, TexturePtr texture) { ValueFor(name).texture = std::move(texture); }

TexturePtr Material::GetTexture(std::string_view name) const {
    const Value* value = FindValue(name);
    return value ? value->texture : nullptr;
}

void Material::SetColor(std::string_view name, const Color& color) { ValueFor(name).color = color; }

Color Material::GetColor(std::string_view name) const {
    const Value* value = FindValue(name);
    return value ? value->color : Color{};
}

void Material::SetFloat(std::string_view name, float number) { ValueFor(name).number = number; }

float Material::GetFloat(std::string_view name) const {
    const Value* value = FindValue(name);
    return value ? value->number : 0.0f;
}

bool Material::SetPass(int pass) const {
    if (pass != 0) return false;
    Immediate::UseMaterial(*this);
    return true;
}

}  // namespace Platform
