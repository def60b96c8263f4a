// Particle systems in scene and template data. Every setting is optional (the defaults of
// ParticleSystem.h stand in); a setting out of its range is clamped with one warning line:
//
// {"type": "ParticleSystem", "duration": 1, "looping": false, "playOnAwake": true,
//  "startLifetime": [0.5, 1], "startSpeed": 200, "startSize": [10, 20], "startRotation": [0, 360],
//  "startColor": [1, 1, 1, 1] or {"min": [r, g, b, a], "max": [r, g, b, a]},
//  "gravityModifier": 50, "simulationSpace": "local" | "world" | "custom",
//  "customSimulationSpace": {"ref": "id"}, "scalingMode": "hierarchy" | "local" | "shape",
//  "maxParticles": 100 (at most 100000), "randomSeed": 7,
//  "emission": {"enabled": true, "rateOverTime": 10,
//               "bursts": [{"time": 0, "count": 30, "cycles": 1, "interval": 0.01}]},
//  "shape": {"enabled": true, "type": "cone" | "sphere" | "box" | "circle", "angle": 25,
//            "radius": 1, "radiusThickness": 1, "arc": 360, "boxSize": [1, 1, 1],
//            "position": [0, 0, 0], "rotation": [0, 0, 0]},
//  "colorByAge": {"enabled": true, "gradient": [{"time": 0, "color": [1, 1, 1, 1]}, ...]},
//  "sizeByAge": {"enabled": true, "curve": [{"time": 0, "value": 1}, ...]},
//  "flipbook": {"enabled": true, "tilesX": 4, "tilesY": 2,
//                            "animation": "wholeSheet" | "singleRow", "rowIndex": 0, "cycleCount": 1}}
//
// A range is a number (constant) or [low, high] (random between). Enumerations also read as
// their numbers. Without "randomSeed" the system seeds itself (see ParticleSystem.h).
#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "platform/loop/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"

namespace Platform {
namespace {

// Float settings stay finite: a larger number in the data is clamped to the largest float.
constexpr double kFloatMax = std::numeric_limits<float>::max();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();
// The most particles data may ask of one system: a burst of billions under a maximum of billions
// asked for a hundred gigabytes. Code that sets the maximum itself is not held to it.
constexpr double kMaxParticles = 100000;

// Reads one system's settings, warning once for each value it has to clamp or cannot read.
class SettingsReader {
public:
    explicit SettingsReader(const std::string& objectName) : m_Object(objectName) {}

    double Number(const ComponentSettings& s, const std::string& key, double fallback, double low, double high,
                  const std::string& path) const {
        if (!s.Has(key)) return fallback;
        return Clamp(s.Number(key, fallback), low, high, path + key);
    }
    float Float(const ComponentSettings& s, const std::string& key, float fallback, double low = -kFloatMax,
                double high = kFloatMax, const std::string& path = "") const {
        return float(Number(s, key, fallback, low, high, path));
    }
    int Int(const ComponentSettings& s, const std::string& key, int fallback, double low, double high,
            const std::string& path = "") const {
        return int(Number(s, key, fallback, std::max(low, -kIntMax), std::min(high, kIntMax), path));
    }

    FloatRange Range(const ComponentSettings& s, const std::string& key, FloatRange fallback,
                     double low = -kFloatMax, const std::string& path = "") const {
        if (!s.Has(key)) return fallback;
        const ComponentSettings v = s.Child(key);
        const std::string name = path + key;
        if (!v.IsArray()) return FloatRange(float(Clamp(s.Number(key, fallback.max), low, kFloatMax, name)));
        const float a = float(Clamp(v.At(0).AsNumber(fallback.min), low, kFloatMax, name + "[0]"));
        const float b = float(Clamp(v.At(1).AsNumber(a), low, kFloatMax, name + "[1]"));
        return FloatRange(a, b);
    }

    ColorRange Colors(const ComponentSettings& s, const std::string& key, ColorRange fallback) const {
        if (!s.Has(key)) return fallback;
        const ComponentSettings v = s.Child(key);
        if (v.IsObject()) return ColorRange(v.ColorValue("min", fallback.min), v.ColorValue("max", fallback.max));
        return ColorRange(s.ColorValue(key, fallback.max));
    }

    // A name among `names` (its index is the value), or the number itself.
    template <class E, size_t N>
    E Enum(const ComponentSettings& s, const std::string& key, E fallback, const char* const (&names)[N],
           const std::string& path = "") const {
        if (!s.Has(key)) return fallback;
        const std::string name = s.String(key, "");
        for (size_t i = 0; i < N; ++i)
            if (name == names[i]) return E(i);
        const double number = s.Number(key, -1.0);
        if (name.empty() && number >= 0 && number < double(N) && number == double(int(number))) return E(int(number));
        Log::Warning(fmt::format("ParticleSystem on {}: {}{} {} is unknown, using {}", m_Object, path, key,
                                 s.Child(key).Dump(), names[int(fallback)]));
        return fallback;
    }

    double Clamp(double value, double low, double high, const std::string& setting) const {
        const double clamped = std::clamp(value, low, high);
        if (clamped != value)
            Log::Warning(fmt::format("ParticleSystem on {}: {} {} is out of range, clamped to {}", m_Object, setting,
                                     value, clamped));
        return clamped;
    }

private:
    const std::string& m_Object;
};

const char* const kSpaces[] = {"local", "world", "custom"};
const char* const kScalingModes[] = {"hierarchy", "local", "shape"};
const char* const kShapes[] = {"cone", "sphere", "box", "circle"};
const char* const kSheetTypes[] = {"wholeSheet", "singleRow"};

void ReadMain(ParticleSystem::MainSettings& m, const ComponentSettings& s, const SettingsReader& r) {
    m.duration = r.Float(s, "duration", m.duration, 0.05);
    m.looping = s.Bool("looping", m.looping);
    m.playOnAwake = s.Bool("playOnAwake", m.playOnAwake);
    m.startLifetime = r.Range(s, "startLifetime", m.startLifetime, 0.0);
    m.startSpeed = r.Range(s, "startSpeed", m.startSpeed);
    m.startSize = r.Range(s, "startSize", m.startSize, 0.0);
    m.startRotation = r.Range(s, "startRotation", m.startRotation);
    m.startColor = r.Colors(s, "startColor", m.startColor);
    m.gravityModifier = r.Float(s, "gravityModifier", m.gravityModifier);
    m.simulationSpace = r.Enum(s, "simulationSpace", m.simulationSpace, kSpaces);
    if (s.Has("customSimulationSpace")) m.customSimulationSpace = s.ObjectRef("customSimulationSpace");
    m.scalingMode = r.Enum(s, "scalingMode", m.scalingMode, kScalingModes);
    m.maxParticles = r.Int(s, "maxParticles", m.maxParticles, 0, kMaxParticles);
}

void ReadEmission(ParticleSystem::EmissionSettings& e, const ComponentSettings& s, const SettingsReader& r) {
    e.enabled = s.Bool("enabled", e.enabled);
    e.rateOverTime = r.Range(s, "rateOverTime", e.rateOverTime, 0.0, "emission.");
    if (!s.Has("bursts")) return;
    e.bursts.clear();
    const ComponentSettings list = s.Child("bursts");
    for (size_t i = 0; i < list.Size() && list.IsArray(); ++i) {
        const ComponentSettings b = list.At(i);
        const std::string path = fmt::format("emission.bursts[{}].", i);
        ParticleSystem::Burst burst;
        burst.time = r.Float(b, "time", burst.time, 0.0, kFloatMax, path);
        burst.count = r.Int(b, "count", burst.count, 0, kIntMax, path);
        burst.cycles = r.Int(b, "cycles", burst.cycles, 1, kIntMax, path);
        burst.interval = r.Float(b, "interval", burst.interval, 0.0001, kFloatMax, path);
        e.bursts.push_back(burst);
    }
}

void ReadShape(ParticleSystem::ShapeSettings& sh, const ComponentSettings& s, const SettingsReader& r) {
    sh.enabled = s.Bool("enabled", sh.enabled);
    sh.type = r.Enum(s, "type", sh.type, kShapes, "shape.");
    sh.angle = r.Float(s, "angle", sh.angle, 0.0, 90.0, "shape.");
    sh.radius = r.Float(s, "radius", sh.radius, 0.0, kFloatMax, "shape.");
    sh.radiusThickness = r.Float(s, "radiusThickness", sh.radiusThickness, 0.0, 1.0, "shape.");
    sh.arc = r.Float(s, "arc", sh.arc, 0.0, 360.0, "shape.");
    if (s.Has("boxSize")) {
        const Vec3 size = s.Vector3("boxSize", sh.boxSize);
        for (int axis = 0; axis < 3; ++axis)
            sh.boxSize[axis] = float(r.Clamp(size[axis], 0.0, kFloatMax, fmt::format("shape.boxSize[{}]", axis)));
    }
    sh.position = s.Vector3("position", sh.position);
    sh.rotation = s.Vector3("rotation", sh.rotation);
}

// Keys of a gradient or curve, sorted by their time in [0, 1].
template <class Key, class ReadValue>
std::vector<Key> ReadKeys(const ComponentSettings& list, const std::string& path, const SettingsReader& r,
                          ReadValue readValue) {
    std::vector<Key> keys;
    for (size_t i = 0; i < list.Size() && list.IsArray(); ++i) {
        const ComponentSettings k = list.At(i);
        Key key;
        key.time = r.Float(k, "time", 0.0f, 0.0, 1.0, fmt::format("{}[{}].", path, i));
        readValue(key, k);
        keys.push_back(key);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return keys;
}

void ReadSheet(ParticleSystem::Flipbook& t, const ComponentSettings& s, const SettingsReader& r) {
    const std::string path = "flipbook.";
    t.enabled = s.Bool("enabled", t.enabled);
    t.tilesX = r.Int(s, "tilesX", t.tilesX, 1, kIntMax, path);
    t.tilesY = r.Int(s, "tilesY", t.tilesY, 1, kIntMax, path);
    t.animation = r.Enum(s, "animation", t.animation, kSheetTypes, path);
    t.rowIndex = r.Int(s, "rowIndex", t.rowIndex, 0, t.tilesY - 1, path);
    t.cycleCount = r.Int(s, "cycleCount", t.cycleCount, 1, kIntMax, path);
}

void ReadParticleSystem(ParticleSystem& ps, const ComponentSettings& s) {
    const SettingsReader r(ps.Name());
    ReadMain(ps.main, s, r);
    if (s.Has("randomSeed")) {
        ps.seedFromObjectId = false;
        ps.randomSeed = uint32_t(r.Number(s, "randomSeed", 0, 0, double(UINT32_MAX), ""));
    }
    if (s.Has("emission")) ReadEmission(ps.emission, s.Child("emission"), r);
    if (s.Has("shape")) ReadShape(ps.shape, s.Child("shape"), r);
    if (s.Has("colorByAge")) {
        const ComponentSettings c = s.Child("colorByAge");
        ps.colorByAge.enabled = c.Bool("enabled", true);
        if (c.Has("gradient"))
            ps.colorByAge.gradient.keys = ReadKeys<Gradient::Key>(
                c.Child("gradient"), "colorByAge.gradient", r,
                [](Gradient::Key& key, const ComponentSettings& k) { key.color = k.ColorValue("color", key.color); });
    }
    if (s.Has("sizeByAge")) {
        const ComponentSettings c = s.Child("sizeByAge");
        ps.sizeByAge.enabled = c.Bool("enabled", true);
        if (c.Has("curve"))
            ps.sizeByAge.curve.keys = ReadKeys<Curve::Key>(
                c.Child("curve"), "sizeByAge.curve", r,
                [](Curve::Key& key, const ComponentSettings& k) { key.value = k.Float("value", key.value); });
    }
    if (s.Has("flipbook")) ReadSheet(ps.flipbook, s.Child("flipbook"), r);
}

}  // namespace

void RegisterParticleSystemDataTypes() {
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem", ReadParticleSystem);
}

std::string ParticleSystem::TypeName() const { return "ParticleSystem"; }

}  // namespace Platform
