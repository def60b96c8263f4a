// The audio engine service: advances every playing source in the Audio phase of the frame
// (after input and host messages, before fixed steps and per-frame updates), by the unscaled
// frame delta, and, when an output is set, first renders the frame's audio into it.
//
// Rendering keeps to the engine clock: each frame renders the output frames due since the
// last one (unscaled time * 48000, rounded), so frame deltas never make the output drift.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/loop/Engine.h"

namespace Platform {

class AudioSystem : public EngineService {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;
    static AudioSystem& Current();

    // The first enabled listener's world position, else the origin.
    Vec3 ListenerPosition() const;
    // The same listener's right (its rotation applied to +X), else +X.
    Vec3 ListenerRight() const;
    // From now on, everything that plays is rendered into output; nullptr stops rendering.
    void SetOutput(std::unique_ptr<AudioOutput> output);
    AudioOutput* Output() const { return m_Output.get(); }
    // Sources that are playing or paused.
    size_t ActiveSourceCount() const;
    // How often each clip (by name) has started playing since the engine started.
    const std::map<std::string, int>& PlayedClips() const { return m_PlayedClips; }

private:
    friend class AudioSource;
    friend class AudioListener;

    void Track(AudioSource& source);
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    void Step();

    Engine& m_Engine;
    std::vector<Handle<AudioSource>> m_Sources;
    std::vector<Handle<AudioListener>> m_Listeners;
    std::unique_ptr<AudioOutput> m_Output;
    int64_t m_FramesRendered = 0;
    AudioMixer m_Mixer;
    std::vector<AudioSource*> m_Playing;  // scratch, reused every frame
    std::vector<int16_t> m_Pcm;
    std::map<std::string, int> m_PlayedClips;
    HookId m_Hook = 0;
};

}  // namespace Platform
