/*
 * Checks when UI graphics rebuild their meshes and what the meshes contain, without reading back a
 * pixel. The tests build a graphic on a sized rectangle, step one frame so that the UI rebuild
 * runs, and then inspect the vertices or a fill counter. A separate test covers the packing of
 * colours into bytes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/loop/Engine.h"
#include "platform/render/VertexBuffer.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UiRect.h"

using namespace Platform;

namespace {

// Counts its fills and draws one quad over its rectangle.
class CountingGraphic : public Graphic {
public:
    int fills = 0;

protected:
    void OnPopulateMesh(VertexBuffer& mesh) override {
        ++fills;
        Graphic::OnPopulateMesh(mesh);
    }
};

class GraphicMeshTest : public ::testing::Test {
protected:
    template <class T>
    T* Make(Vec2 size) {
        // The rectangle gets its size before the graphic is added, so the first fill already sees
        // it. The returned pointer does not own the graphic and is valid only while its object
        // lives.
        auto object = SceneObject::Create("G");
        object->AddComponent<UiRect>()->SetSizeOffset(size);
        return object->AddComponent<T>();
    }
    static void Frame() { Engine::Current().Step(1.0f / 60); }
};

TEST_F(GraphicMeshTest, TheMeshIsFilledInTheUiRebuildOnlyWhileMarkedDirty) {
    auto* graphic = Make<CountingGraphic>({40, 20});
    EXPECT_EQ(graphic->fills, 0) << "nothing fills outside the rebuild";
    Frame();
    EXPECT_EQ(graphic->fills, 1);
    ASSERT_EQ(graphic->Mesh().QuadCount(), 1u);
    // The 40 by 20 rectangle is centred on its pivot, so the first corner is at minus half of each
    // side.
    EXPECT_EQ(graphic->Mesh().Vertices()[0].position, Vec3(-20, -10, 0)) << "local space, pivot at the origin";
    Frame();
    EXPECT_EQ(graphic->fills, 1) << "clean graphics are not refilled";

    graphic->SetColor({1, 0, 0, 1});
    Frame();
    EXPECT_EQ(graphic->fills, 2);
    EXPECT_EQ(graphic->Mesh().Vertices()[0].color, (Rgba8{255, 0, 0, 255}));

    // The change goes through the rectangle, not the graphic, so the rectangle has to mark the
    // graphic dirty.
    graphic->Object().FindComponent<UiRect>()->SetSizeOffset({10, 10});
    Frame();
    EXPECT_EQ(graphic->fills, 3) << "a resized rectangle refills";
    graphic->SetMaterialDirty();
    Frame();
    EXPECT_EQ(graphic->fills, 3) << "a material change alone keeps the mesh";
    graphic->SetAllDirty();
    Frame();
    EXPECT_EQ(graphic->fills, 4);
}

// A colour computed from infinite settings is not a number: it packs as 0, never through an
// undefined float-to-int conversion (found by fuzzing particle data).
TEST(Rgba8Test, ChannelsClampAndNotANumberPacksAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Rgba8 c = Rgba8::FromColor(Color{nan, inf, -inf, 0.5f});
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
    // 0.5 times 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(c.a, 128);
}

TEST_F(GraphicMeshTest, DisabledAndDestroyedGraphicsAreNotRebuilt) {
    auto* graphic = Make<CountingGraphic>({10, 10});
    graphic->SetEnabled(false);
    Frame();
    EXPECT_EQ(graphic->fills, 0);
    graphic->SetEnabled(true);
    Frame();
    EXPECT_EQ(graphic->fills, 1);
    // The graphic dies with its object, so the pointer must not be used from here on.
    SceneObject::DestroyImmediate(graphic->ObjectHandle());
    Frame();  // must not touch the destroyed graphic
}

TEST_F(GraphicMeshTest, AFilledImageCutsItsQuadAndTextureAtTheFillAmount) {
    auto* image = Make<Image>({100, 10});
    image->SetType(ImageType::Filled);
    image->SetFillAmount(0.25f);
    Frame();
    ASSERT_EQ(image->Mesh().QuadCount(), 1u);
    // A quarter of the width of 100 runs from -50 to -25, and vertex 2 is the top right corner.
    // The texture is cut at the same fraction, so the picture is cropped and not squeezed.
    EXPECT_EQ(image->Mesh().Vertices()[2].position, Vec3(-25, 5, 0));
    EXPECT_EQ(image->Mesh().Vertices()[2].uv, Vec2(0.25f, 1.0f));
    image->SetFillAmount(0.0f);
    Frame();
    EXPECT_TRUE(image->Mesh().Empty());
}

TEST_F(GraphicMeshTest, MaterialAndTextureDefaultToTheUiMaterialAndWhite) {
    auto* raw = Make<RawImage>({10, 10});
    EXPECT_EQ(raw->MaterialForRendering()->GetShader().Name(), "UI/Default");
    EXPECT_EQ(raw->MainTexture(), WhiteTexture());
    auto texture = std::make_shared<Texture>();
    raw->SetTexture(texture);
    EXPECT_EQ(raw->MainTexture(), texture);
    MaterialPtr own = Material::Create(Shaders::kBrush);
    raw->SetMaterial(own);
    // Compares pointers: the graphic must render with this very material, not a copy.
    EXPECT_EQ(raw->MaterialForRendering(), own);
}

}  // namespace
