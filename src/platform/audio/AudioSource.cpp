/*
 * Keeps the play state of one clip and works out how loud it is for a listener. Play hands the
 * source to the audio system, which moves its time on through Advance; Stop and Pause only change
 * the state, and Advance's result then tells the system whether to keep the source. Gain is built
 * in layers: DistanceGain applies the roll-off, GainFor blends it with the volume, and
 * StereoGainFor pans the result. Scene data goes through the same public setters as other callers,
 * so the same clamps and sorting apply.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneData.h"
#include "platform/scene/SceneObject.h"

namespace Platform {
namespace {

// The order of the tests guards the division: it is reached only when minDistance < distance <
// maxDistance, so the divisor is positive. With a minimum of 10 and a maximum of 5, distance 7
// still gives 1 and 12 gives 0.
float LinearFall(float distance, float minDistance, float maxDistance) {
    if (distance <= minDistance) return 1.0f;
    if (distance >= maxDistance) return 0.0f;
    return 1.0f - (distance - minDistance) / (maxDistance - minDistance);
}

// Needs at least one key, sorted by distance. Outside the keys the end gains are held. Two keys at
// the same distance make a step: that exact distance gets the first one's gain, anything beyond
// starts from the second.
float EvaluateCurve(const std::vector<RolloffKey>& keys, float x) {
    if (x <= keys.front().distance) return keys.front().gain;
    for (size_t i = 1; i < keys.size(); ++i) {
        const RolloffKey& a = keys[i - 1];
        const RolloffKey& b = keys[i];
        if (x <= b.distance) {
            const float span = b.distance - a.distance;
            return span > 0.0f ? a.gain + (b.gain - a.gain) * (x - a.distance) / span : b.gain;
        }
    }
    return keys.back().gain;
}

AudioRolloff ParseRolloff(const std::string& text) {
    if (text == "logarithmic") return AudioRolloff::Logarithmic;
    if (text == "linear") return AudioRolloff::Linear;
    if (text == "custom") return AudioRolloff::Custom;
    throw SceneDataError("AudioSource: unknown rolloffMode \"" + text + "\"");
}

// Settings that are absent fall back to the source's current value, so reading changes only what
// the data names.
void ReadSource(AudioSource& source, const ComponentSettings& s) {
    // The cast checks nothing at run time; it relies on the "audio" kind resolving to an
    // AudioClip.
    if (s.Has("clip")) source.SetClip(std::static_pointer_cast<const AudioClip>(s.ResolveAsset("clip", "audio")));
    source.SetVolume(s.Float("volume", source.Volume()));
    source.SetLoop(s.Bool("loop", source.Loop()));
    source.SetSpatialBlend(s.Float("spatialBlend", source.SpatialBlend()));
    if (s.Has("rolloffMode")) source.SetRolloffMode(ParseRolloff(s.String("rolloffMode")));
    source.SetMinDistance(s.Float("minDistance", source.MinDistance()));
    source.SetMaxDistance(s.Float("maxDistance", source.MaxDistance()));
    if (s.Has("customCurve")) {
        // [[distance fraction, gain], ...]
        ComponentSettings curve = s.Child("customCurve");
        // Keys are gathered apart and set at the end, so a malformed key throws with the old curve
        // still in place.
        std::vector<RolloffKey> keys;
        for (size_t i = 0; i < curve.Size(); ++i) {
            ComponentSettings key = curve.At(i);
            if (!key.IsArray() || key.Size() != 2) throw SceneDataError("AudioSource: a customCurve key is [distance, gain]");
            keys.push_back({static_cast<float>(key.At(0).AsNumber()), static_cast<float>(key.At(1).AsNumber())});
        }
        source.SetCustomCurve(std::move(keys));
    }
}

}  // namespace

void RegisterAudioComponentTypes() {
    ComponentRegistry::Register<AudioSource>("AudioSource", ReadSource);
    ComponentRegistry::Register<AudioListener>("AudioListener");
}

// The playback state is left out of the list on purpose and takes its defaults. A new setting has
// to be added here by hand, or copies lose it.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      m_Clip(other.m_Clip),
      m_Volume(other.m_Volume),
      m_Loop(other.m_Loop),
      m_SpatialBlend(other.m_SpatialBlend),
      m_Rolloff(other.m_Rolloff),
      m_MinDistance(other.m_MinDistance),
      m_MaxDistance(other.m_MaxDistance),
      m_CustomCurve(other.m_CustomCurve) {}

// Setting the clip it already has changes nothing, so that playback goes on.
void AudioSource::SetClip(AudioClipPtr clip) {
    if (clip == m_Clip) return;
    Stop();
    m_Clip = std::move(clip);
}

void AudioSource::SetVolume(float volume) { m_Volume = std::clamp(volume, 0.0f, 1.0f); }
void AudioSource::SetSpatialBlend(float blend) { m_SpatialBlend = std::clamp(blend, 0.0f, 1.0f); }
void AudioSource::SetMinDistance(float distance) { m_MinDistance = std::max(0.0f, distance); }
void AudioSource::SetMaxDistance(float distance) { m_MaxDistance = std::max(0.0f, distance); }

// The sort is stable so that keys with equal distances keep the order given, which decides the
// direction of a step in the curve.
void AudioSource::SetCustomCurve(std::vector<RolloffKey> keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const RolloffKey& a, const RolloffKey& b) { return a.distance < b.distance; });
    m_CustomCurve = std::move(keys);
}

// Resets first, so a call that fails below still ends earlier playback, and a call while playing
// or paused restarts from 0.
void AudioSource::Play() {
    m_Playback.state = State::Stopped;
    m_Playback.time = 0.0;
    if (!m_Clip) return;
    if (!IsActiveAndEnabled()) {
        Log::Warning("AudioSource cannot play on an inactive object: " +
                     (ObjectHandle() ? Name() : std::string("detached")));
        return;
    }
    m_Playback.state = State::Playing;
    AudioSystem& system = AudioSystem::Current();
    system.Track(*this);
    // Counts starts, not distinct sources: a restart of the same clip adds one again.
    ++system.m_PlayedClips[m_Clip->name];
}

// The source stays in the system's list for now; the next Advance returns false for it.
void AudioSource::Stop() {
    m_Playback.state = State::Stopped;
    m_Playback.time = 0.0;
}

void AudioSource::Pause() {
    if (m_Playback.state == State::Playing) m_Playback.state = State::Paused;
}

void AudioSource::Resume() {
    if (m_Playback.state == State::Paused) m_Playback.state = State::Playing;
}

bool AudioSource::IsPlaying() const { return m_Playback.state == State::Playing && m_Clip; }

// Leaves the play state alone. Without a clip the time becomes 0; a non-looping source set to its
// very end stops at the next Advance.
void AudioSource::SetPlaybackTime(double seconds) {
    const double length = m_Clip ? m_Clip->Length() : 0.0;
    m_Playback.time = std::clamp(seconds, 0.0, length);
}

bool AudioSource::Advance(double seconds) {
    if (m_Playback.state == State::Playing) {
        if (!m_Clip) {
            Stop();
        } else {
            const double length = m_Clip->Length();
            m_Playback.time += seconds;
            if (m_Loop) {
                // Carries the overshoot into the next round: a 2 s clip at 1.9 s, advanced by 0.3
                // s, continues at 0.2 s. An empty clip is skipped because fmod by 0 gives NaN.
                if (length > 0.0) m_Playback.time = std::fmod(m_Playback.time, length);
            } else if (m_Playback.time >= length) {
                Stop();
            }
        }
    }
    // Paused counts as still wanted: Resume does not track the source again, so it must not be
    // dropped meanwhile.
    return m_Playback.state != State::Stopped;
}

float AudioSource::DistanceGain(float distance) const {
    switch (m_Rolloff) {
        case AudioRolloff::Logarithmic:
            if (distance <= m_MinDistance) return 1.0f;
            // With a minimum of 1 and a maximum of 500, distance 4 gives 0.25, and from 500 on the
            // gain stays at 0.002 rather than reaching 0. A maximum below the minimum counts as
            // the minimum.
            return m_MinDistance / std::min(distance, std::max(m_MaxDistance, m_MinDistance));
        case AudioRolloff::Linear:
            return LinearFall(distance, m_MinDistance, m_MaxDistance);
        case AudioRolloff::Custom:
            if (m_CustomCurve.empty()) return LinearFall(distance, m_MinDistance, m_MaxDistance);
            // No fraction can be formed from a zero maximum, so every distance above 0 reads the
            // curve at its far end, 1.
            if (m_MaxDistance <= 0.0f) return EvaluateCurve(m_CustomCurve, distance > 0.0f ? 1.0f : 0.0f);
            return EvaluateCurve(m_CustomCurve, distance / m_MaxDistance);
    }
    return 1.0f;
}

float AudioSource::GainFor(const Vec3& listenerPosition) const {
    if (m_SpatialBlend <= 0.0f) return m_Volume;
    const float distanceGain = DistanceGain(glm::distance(WorldPosition(), listenerPosition));
    // With volume 0.8, blend 0.5 and distance gain 0.25 this is 0.8 * (0.5 + 0.125) = 0.5.
    return m_Volume * ((1.0f - m_SpatialBlend) + m_SpatialBlend * distanceGain);
}

AudioSource::StereoGain AudioSource::StereoGainFor(const Vec3& listenerPosition, const Vec3& listenerRight) const {
    const float gain = GainFor(listenerPosition);
    if (m_SpatialBlend <= 0.0f) return {gain, gain};
    const Vec3 offset = WorldPosition() - listenerPosition;
    const float distance = glm::length(offset);
    // Expects listenerRight to have unit length. An offset of (3, 0, 4) with right (1, 0, 0) gives
    // 3 / 5 = 0.6 at full blend, so left gets 0.4 of the gain and right all of it. A source at the
    // listener's own position has no direction and stays centred.
    const float pan = distance > 1e-6f ? std::clamp(glm::dot(offset, listenerRight) / distance, -1.0f, 1.0f) * m_SpatialBlend
                                       : 0.0f;
    return {gain * std::min(1.0f, 1.0f - pan), gain * std::min(1.0f, 1.0f + pan)};
}

Vec3 AudioSource::WorldPosition() const { return Object().Position(); }

}  // namespace Platform
