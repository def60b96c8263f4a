// The record of one playing sound, pooled per type (CDefaultPool<CAudioInfo>, limit 5).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CPool.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

class CAudioInfo final : public IPoolable {
public:
    int32_t m_Id = -1;
    Platform::Handle<Platform::AudioSource> m_AudioSourceCom;
    bool m_Is3DAudio = false;
    Platform::Handle<Platform::SceneObject> m_TrackTarget;  // followed by a tracked 3D sound
    // The name the sound started under: its count is returned by this name even when its object
    // was renamed or destroyed meanwhile.
    std::string m_SoundName;

    int32_t id() const { return m_Id; }
    const Platform::Handle<Platform::AudioSource>& audioSourceCom() const { return m_AudioSourceCom; }
    bool is3DAudio() const { return m_Is3DAudio; }

    static std::shared_ptr<CAudioInfo> Allocate(int32_t id, const Platform::Handle<Platform::AudioSource>& audio,
                                                bool bIs3DAudio, const Platform::Handle<Platform::SceneObject>& target,
                                                std::string soundName = "");
    // Moves the source to the tracked target, while both still exist.
    void UpdatePos();
    void OnRecycle() override;
};

}  // namespace Framework
