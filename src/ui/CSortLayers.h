// Render-order components: each puts a renderer of its object on a named sorting layer and gives
// it a sorting order from the object's height, so objects standing lower are drawn in front:
//   order = 4990 - m_BaseDeltaOrder - ceil(world y * 100)  (+ or - extraAdditionLayer).
// The base comes from the screen's aspect ratio, in single precision in a fixed order (see
// SortOrder::BaseDeltaOrder), and is fixed when the renderer is first found; the layer and order
// are applied again at every enable. Only the particle variant follows its object afterwards,
// every maxUpdateFrameCount frames, and only when isUpdateSortLayer is set.
//
// Float-to-integer conversions saturate at the 32-bit range, NaN giving 0, and the order's sum
// is taken in 64 bits and saturated too, so no screen size or position is undefined behaviour.
// Without a renderer of its kind on the object a component does nothing (and looks again at its
// next enable).
#pragma once

#include <cstdint>
#include <string>

#include "platform/render/Renderer.h"
#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

namespace Framework {

namespace SortOrder {
// ceil(((7.2 / (a + a)) / 6.3999996) * 6.4 * 100) with a = width / height, all single precision.
int32_t BaseDeltaOrder(int screenWidth, int screenHeight);
// The smallest whole number not below value, saturated to 32 bits; NaN gives 0.
int32_t CeilToInt(float value);
// 4990 - base - ceil(y * 100) + extra, saturated to 32 bits.
int32_t Order(int32_t base, float worldY, int64_t extra);
}  // namespace SortOrder

class CMeshRendererSortLayer : public Platform::CloneableComponent<CMeshRendererSortLayer> {
public:
    std::string sortLayer = "Normal";
    Platform::Handle<Platform::MeshRenderer> m_Renderer;
    int32_t m_BaseDeltaOrder = 0;

    CMeshRendererSortLayer() = default;
    CMeshRendererSortLayer(const CMeshRendererSortLayer& other);  // settings only
    std::string TypeName() const override;

protected:
    void OnEnable() override;
};

class CParticleSystemSortLayer : public Platform::CloneableComponent<CParticleSystemSortLayer> {
public:
    Platform::Handle<Platform::ParticleSystemRenderer> m_ParticleSystemRenderer;
    std::string sortLayer = "Normal";
    int32_t extraAdditionLayer = 0;
    bool isUpdateSortLayer = false;
    int32_t maxUpdateFrameCount = 5;
    int32_t m_BaseDeltaOrder = 0;
    int32_t m_frameCount = 0;

    CParticleSystemSortLayer() = default;
    CParticleSystemSortLayer(const CParticleSystemSortLayer& other);  // settings only
    std::string TypeName() const override;

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    void ApplyOrder();
};

class CSpriteRendererSortLayer : public Platform::CloneableComponent<CSpriteRendererSortLayer> {
public:
    Platform::Handle<Platform::SpriteRenderer> m_Renderer;
    std::string sortLayer = "Normal";
    int32_t m_BaseDeltaOrder = 0;
    int32_t extraAdditionLayer = 0;

    CSpriteRendererSortLayer() = default;
    CSpriteRendererSortLayer(const CSpriteRendererSortLayer& other);  // settings only
    std::string TypeName() const override;

protected:
    void OnEnable() override;
};

}  // namespace Framework
