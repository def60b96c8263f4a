// An audio source: plays one clip from its scene object's world position.
//
// Play state: Play() starts from time 0 (nothing without a clip, or on an inactive object);
// IsPlaying() holds until the clip's length has passed (never, when looping) and is false while
// paused or stopped. Playback time advances in the engine's Audio phase, before the per-frame
// updates, with the unscaled frame delta, so a sound started in a frame still plays when the
// per-frame steps of that frame run. Disabling the source or its object stops it.
//
// Gain for a listener: volume * lerp(1, distance gain, spatial blend). The distance gain comes
// from the roll-off mode; the custom mode's default curve is 1 up to the minimum distance,
// falling linearly to 0 at the maximum distance, 0 beyond. A 3D sound is also panned by where it
// lies from the listener: the channel on the far side is lowered by the sine of the angle off
// the listener's forward axis, times the spatial blend (a sound straight ahead or behind, or a 2D
// one, plays alike on both; one to the listener's right only on the right).
#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"
#include "platform/scene/Math.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

enum class AudioRolloff { Logarithmic, Linear, Custom };

// A point of a custom roll-off curve; distance is a fraction of the maximum distance.
struct RolloffKey {
    float distance = 0.0f;
    float gain = 1.0f;
};

class AudioSource : public Component {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);  // settings only; a copy starts stopped

    const AudioClipPtr& Clip() const { return m_Clip; }
    // A new clip stops the current playback.
    void SetClip(AudioClipPtr clip);
    float Volume() const { return m_Volume; }
    void SetVolume(float volume);
    bool Loop() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }
    float SpatialBlend() const { return m_SpatialBlend; }
    void SetSpatialBlend(float blend);
    AudioRolloff RolloffMode() const { return m_Rolloff; }
    void SetRolloffMode(AudioRolloff mode) { m_Rolloff = mode; }
    float MinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float MaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    // Keys sorted by distance; an empty curve means the default curve above.
    const std::vector<RolloffKey>& CustomCurve() const { return m_CustomCurve; }
    void SetCustomCurve(std::vector<RolloffKey> keys);

    void Play();
    void Stop();
    void Pause();
    void Resume();
    bool IsPlaying() const;
    bool IsPaused() const { return m_Playback.state == State::Paused; }
    // Seconds into the clip.
    double PlaybackTime() const { return m_Playback.time; }
    void SetPlaybackTime(double seconds);

    float DistanceGain(float distance) const;
    float GainFor(const Vec3& listenerPosition) const;
    struct StereoGain {
        float left = 1.0f, right = 1.0f;
    };
    // GainFor on each channel, for a listener at position whose right is listenerRight.
    StereoGain StereoGainFor(const Vec3& listenerPosition, const Vec3& listenerRight) const;
    Vec3 WorldPosition() const;

    std::string TypeName() const override { return "AudioSource"; }

protected:
    void OnDisable() override { Stop(); }

private:
    friend class AudioSystem;
    enum class State { Stopped, Playing, Paused };

    // Play state is never copied: a clone of a playing source starts stopped.
    struct Playback {
        State state = State::Stopped;
        double time = 0.0;
        bool tracked = false;  // in the audio system's list of sources to advance
        Playback() = default;
        Playback(const Playback&) {}
        Playback& operator=(const Playback&) { return *this; }
    };

    // Called by the audio system once per frame; false once the source can be forgotten.
    bool Advance(double seconds);

    AudioClipPtr m_Clip;
    float m_Volume = 1.0f;
    bool m_Loop = false;
    float m_SpatialBlend = 0.0f;
    AudioRolloff m_Rolloff = AudioRolloff::Logarithmic;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    std::vector<RolloffKey> m_CustomCurve;
    Playback m_Playback;
};

// Registers the audio component types (AudioSource, AudioListener) for scene data.
void RegisterAudioComponentTypes();

}  // namespace Platform
