/*
 * Turns an object's height and the screen's shape into a sorting order and writes it, with a layer
 * name, to a renderer on the same object. The components share one path: enabling runs
 * ApplyOnEnable, which fills the renderer handle and the base when the handle is empty, then sets
 * layer and order through SortOrder::Order. The base has to be known before the order, which
 * subtracts it. The particle component also counts frames in OnUpdate and sets its order again
 * from the stored base.
 */
#include "ui/CSortLayers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/loop/Input.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Framework {
namespace {

// The single-precision number just below 6.4, not 6.4 itself.
constexpr float kJustBelowSixPointFour = 6.3999996f;
// Pins the literal to one bit pattern, a single float step below 6.4f, so dividing by it and
// multiplying by 6.4f in BaseDeltaOrder need not cancel out.
static_assert(kJustBelowSixPointFour == 0x1.999998p+2f && kJustBelowSixPointFour < 6.4f);

constexpr int64_t kOrderTop = 4990;

// Clamps before narrowing; a plain cast would wrap a sum just below the range to a large positive
// order.
int32_t Saturate(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// On its enable: find the renderer and fix the base once, then apply the layer and the order.
template <class R>
void ApplyOnEnable(Platform::Component& self, Platform::Handle<R>& renderer, int32_t& base,
                   const std::string& layer, int64_t extra) {
    // The handle also marks the base as computed: while it is set, a changed screen size does not
    // alter the base.
    if (!renderer) {
        renderer = self.Object().FindComponent<R>();
        const Platform::Input& input = Platform::Input::Current();
        base = SortOrder::BaseDeltaOrder(input.ScreenWidth(), input.ScreenHeight());
    }
    if (!renderer) return;
    renderer->SetSortingLayerName(layer);
    renderer->SetSortingOrder(SortOrder::Order(base, self.Object().Position().y, extra));
}

template <class T>
void ReadSortLayer(T& c, const Platform::ComponentSettings& s) {
    c.sortLayer = s.String("sortLayer", c.sortLayer);
    // The requires test drops this read for CMeshRendererSortLayer, which has no such field and
    // would not compile with it.
    if constexpr (requires { c.extraAdditionLayer; }) c.extraAdditionLayer = s.Int("extraAdditionLayer", 0);
}

}  // namespace

void RegisterCSortLayersTypes() {
    using Platform::ComponentRegistry;
    ComponentRegistry::Register<CMeshRendererSortLayer>("CMeshRendererSortLayer",
                                                        ReadSortLayer<CMeshRendererSortLayer>);
    ComponentRegistry::Register<CSpriteRendererSortLayer>("CSpriteRendererSortLayer",
                                                          ReadSortLayer<CSpriteRendererSortLayer>);
    ComponentRegistry::Register<CParticleSystemSortLayer>(
        "CParticleSystemSortLayer", [](CParticleSystemSortLayer& c, const Platform::ComponentSettings& s) {
            ReadSortLayer(c, s);
            c.isUpdateSortLayer = s.Bool("isUpdateSortLayer", c.isUpdateSortLayer);
            c.maxUpdateFrameCount = s.Int("maxUpdateFrameCount", c.maxUpdateFrameCount);
        });
}

int32_t SortOrder::CeilToInt(float value) {
    if (std::isnan(value)) return 0;
    const double up = std::ceil(double(value));
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. Double holds both 32-bit limits exactly, float does not hold the upper one.
    if (up <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (up >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(up);
}

int32_t SortOrder::BaseDeltaOrder(int screenWidth, int screenHeight) {
    // 1920 x 1080 gives a = 1.7778, then 7.2 / 3.5556 = 2.025, then 202.5, so the base is 203. A
    // zero height makes a infinite and the base 0; a zero width makes x infinite and the base
    // saturates.
    const float a = float(screenWidth) / float(screenHeight);
    float x = 7.2f / (a + a);
    x = x / kJustBelowSixPointFour;
    x = x * 6.4f;
    x = x * 100.0f;
    return CeilToInt(x);
}

int32_t SortOrder::Order(int32_t base, float worldY, int64_t extra) {
    const float height = worldY * 100.0f;
    // With base 203, y 1.5 and extra 0 this is 4990 - 203 - 150 = 4637.
    return Saturate(kOrderTop - int64_t(base) - int64_t(CeilToInt(height)) + extra);
}

// The renderer handle and base stay at their defaults, so a copy looks up its own object's
// renderer when enabled.
CMeshRendererSortLayer::CMeshRendererSortLayer(const CMeshRendererSortLayer& other)
    : CloneableComponent(other), sortLayer(other.sortLayer) {}

void CMeshRendererSortLayer::OnEnable() { ApplyOnEnable(*this, m_Renderer, m_BaseDeltaOrder, sortLayer, 0); }

std::string CMeshRendererSortLayer::TypeName() const { return "CMeshRendererSortLayer"; }

CSpriteRendererSortLayer::CSpriteRendererSortLayer(const CSpriteRendererSortLayer& other)
    : CloneableComponent(other), sortLayer(other.sortLayer), extraAdditionLayer(other.extraAdditionLayer) {}

void CSpriteRendererSortLayer::OnEnable() {
    // A positive setting lowers a sprite's order but raises a particle system's. Widening before
    // the negation keeps the smallest int32 from overflowing.
    ApplyOnEnable(*this, m_Renderer, m_BaseDeltaOrder, sortLayer, -int64_t(extraAdditionLayer));
}

std::string CSpriteRendererSortLayer::TypeName() const { return "CSpriteRendererSortLayer"; }

CParticleSystemSortLayer::CParticleSystemSortLayer(const CParticleSystemSortLayer& other)
    : CloneableComponent(other),
      sortLayer(other.sortLayer),
      extraAdditionLayer(other.extraAdditionLayer),
      isUpdateSortLayer(other.isUpdateSortLayer),
      maxUpdateFrameCount(other.maxUpdateFrameCount) {}

void CParticleSystemSortLayer::OnEnable() {
    ApplyOnEnable(*this, m_ParticleSystemRenderer, m_BaseDeltaOrder, sortLayer, extraAdditionLayer);
    m_frameCount = 0;
}

void CParticleSystemSortLayer::OnUpdate() {
    if (!isUpdateSortLayer || !m_ParticleSystemRenderer) return;
    // With a count of 5, four updates return here and the fifth applies the order; 1 or less
    // applies it at every update.
    if (++m_frameCount < maxUpdateFrameCount) return;
    ApplyOrder();
    m_frameCount = 0;
}

// Needs a live renderer, which OnUpdate checks first. The layer name is left as the enable set it.
void CParticleSystemSortLayer::ApplyOrder() {
    m_ParticleSystemRenderer->SetSortingOrder(
        SortOrder::Order(m_BaseDeltaOrder, Object().Position().y, extraAdditionLayer));
}

std::string CParticleSystemSortLayer::TypeName() const { return "CParticleSystemSortLayer"; }

}  // namespace Framework
