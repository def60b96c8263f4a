// The headless mixer: renders playing sources into 48 kHz, 16-bit stereo.
//
// Each source is read from its own playback time, resampled linearly from the clip's rate,
// scaled by its gain for the listener on each channel (3D sounds are panned) and summed; the sum
// is clamped to full scale once, at the end. Mono clips feed both channels; clips with more than
// two channels give their first two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/scene/Math.h"

namespace Platform {

class AudioSource;

inline constexpr int kMixSampleRate = 48000;
inline constexpr int kMixChannels = 2;

// Where rendered audio goes: interleaved stereo 16-bit frames.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Write(std::span<const int16_t> interleaved) = 0;
};

class AudioMixer {
public:
    // Renders `frames` frames of every playing source into `out` (resized to frames * 2).
    // Sources are not advanced; the caller moves their time on.
    void Render(std::span<AudioSource* const> sources, const Vec3& listener, const Vec3& listenerRight,
                size_t frames, std::vector<int16_t>& out);

private:
    std::vector<float> m_Mix;
};

}  // namespace Platform
