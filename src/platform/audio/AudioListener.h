// The ear of the scene: 3D sources are heard from the first enabled listener's world position
// (the origin when there is none).
#pragma once

#include "platform/scene/Component.h"

namespace Platform {

class AudioListener : public CloneableComponent<AudioListener> {
public:
    std::string TypeName() const override { return "AudioListener"; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Platform
