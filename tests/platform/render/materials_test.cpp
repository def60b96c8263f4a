/*
 * Pins down how shaders are found by name and how a material built on one stores its properties.
 * Shader::Find and Material::Create both go by the shader's name, and the tests then read
 * properties back, either by name or through the main colour and texture accessors. Each test
 * builds the materials it needs, so none relies on another having run.
 */
#include <gtest/gtest.h>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"

using namespace Platform;

namespace {

class MaterialTest : public ::testing::Test {};

TEST_F(MaterialTest, TheRegistryFindsTheEngineShadersByName) {
    for (std::string_view name : {Shaders::kUiDefault, Shaders::kParticles, Shaders::kBrush, Shaders::kUiParticlesHidden}) {
        const Shader* shader = Shader::Find(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_EQ(shader->Name(), name);
        EXPECT_TRUE(shader->HasProperty("_MainTex")) << name;
        EXPECT_TRUE(shader->HasProperty("_Color")) << name;
    }
    EXPECT_TRUE(Shader::Find("UI/Particles/Hidden")->Hidden());
    EXPECT_FALSE(Shader::Find("UI/Default")->Hidden());
}

TEST_F(MaterialTest, AnUnknownShaderNameGivesNoMaterialAndOneErrorLine) {
    LogCapture log;
    EXPECT_EQ(Material::Create("UI/Nonexistent"), nullptr);
    // The whole message list is compared, so a second line for the same failure would fail the
    // test as well.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Material: no shader named \"UI/Nonexistent\""});
    EXPECT_NE(Material::Create("UI/Default"), nullptr) << "the registry is unchanged";
}

TEST_F(MaterialTest, PropertiesAreSetAndReadByName) {
    MaterialPtr material = Material::Create(Shaders::kBrush);
    ASSERT_TRUE(material);
    EXPECT_TRUE(material->HasProperty("_MainTex"));
    EXPECT_FALSE(material->HasProperty("_BumpMap"));
    EXPECT_EQ(material->MainTexture(), nullptr);
    EXPECT_EQ(material->GetColor("_Color"), (Color{1, 1, 1, 1})) << "unset colours read white";

    auto texture = std::make_shared<Texture>();
    material->SetTexture("_MainTex", texture);
    material->SetColor("_Color", Color{1, 0, 0, 0.5f});
    // Set under the name "_MainTex" and read through MainTexture: both must reach the same slot,
    // as GetMainColor must reach "_Color".
    EXPECT_EQ(material->MainTexture(), texture);
    EXPECT_EQ(material->GetMainColor(), (Color{1, 0, 0, 0.5f}));

    Material copy(*material);
    copy.SetMainColor(Color{0, 1, 0, 1});
    EXPECT_EQ(material->GetMainColor(), (Color{1, 0, 0, 0.5f})) << "a copy has values of its own";
    // The copy points at the same texture object; only the stored values are separate.
    EXPECT_EQ(copy.MainTexture(), texture);
}

TEST_F(MaterialTest, OnlyPassZeroExists) {
    MaterialPtr material = Material::Create(Shaders::kBrush);
    EXPECT_EQ(material->PassCount(), 1);
    EXPECT_TRUE(material->SetPass(0));
    EXPECT_FALSE(material->SetPass(1));
}

}  // namespace
