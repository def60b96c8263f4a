// Scene data: JSON documents of objects, children, components and their settings.
//
// {"objects": [{"name": "Main", "id": "main", "active": false,
//               "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1],
//               "components": [{"type": "CMain", "id": "cmain", "enabled": true, ...settings}],
//               "children": [ ... ]}]}
//
// "rotation" holds Euler angles in degrees (see Math.h). Settings may refer to objects and
// components of the same document with {"ref": "id"}; since building clones nothing,
// references resolve to the new objects, and survive later clones through RemapReferences.
// A document is built inactive, every settings reader runs, then each top object takes
// its own switch (on or off), so creation steps see fully read settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

class SceneData {
public:
    // Objects nest at most this many levels, tops counting as the first.
    static constexpr int kMaxDepth = 256;

    // Throws SceneDataError on malformed JSON, an unknown layout or objects nested deeper than
    // kMaxDepth.
    static SceneData Parse(std::string_view json);
    static SceneData LoadFile(const std::string& path);

    SceneData();
    ~SceneData();
    SceneData(SceneData&&) noexcept;
    SceneData& operator=(SceneData&&) noexcept;

    // Creates the document's top objects (under parent when given) and returns them.
    // Throws SceneDataError for an unknown component type or a reference to a missing id.
    std::vector<Handle<SceneObject>> Build(const Handle<SceneObject>& parent = nullptr,
                                                 const AssetResolver* assets = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

// A scene load: destroys every object not kept across scene loads, then builds.
std::vector<Handle<SceneObject>> LoadScene(const SceneData& scene, const AssetResolver* assets = nullptr);

}  // namespace Platform
