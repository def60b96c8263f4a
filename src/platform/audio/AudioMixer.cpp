/*
 * Sums all playing sources into one stereo float buffer and converts it to 16-bit samples in a
 * single pass at the end. Render asks each source for its gain at the listener and leaves silent
 * ones out; MixSource then reads the clip from the source's playback time without changing the
 * source. The float buffer is a member, so its memory is reused from call to call.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"

namespace Platform {
namespace {

// Adds frames of one source at its channel gains into the stereo float mix.
void MixSource(const AudioSource& source, AudioSource::StereoGain gain, float* mix, size_t frames) {
    const AudioClip& clip = *source.Clip();
    const size_t clipFrames = clip.Frames();
    const int channels = clip.channels;
    if (clipFrames == 0 || clip.sampleRate <= 0 || channels <= 0) return;
    const bool loop = source.Loop();
    // Clip frames per output frame: a 24000 Hz clip gives 0.5, so every second output frame lies
    // halfway between two clip frames.
    const double step = static_cast<double>(clip.sampleRate) / kMixSampleRate;
    const double end = static_cast<double>(clipFrames);
    double pos = source.PlaybackTime() * clip.sampleRate;
    const float* samples = clip.samples.data();
    for (size_t i = 0; i < frames; ++i, pos += step) {
        if (pos >= end) {
            if (!loop) break;
            // fmod keeps the fraction past the end, so the loop joins without a timing jump.
            pos = std::fmod(pos, end);
        }
        const size_t i0 = static_cast<size_t>(pos);
        // The last frame blends towards frame 0 when looping and towards itself otherwise, which
        // keeps the read inside the clip.
        const size_t i1 = i0 + 1 < clipFrames ? i0 + 1 : (loop ? 0 : i0);
        const float f = static_cast<float>(pos - static_cast<double>(i0));
        const float* a = samples + i0 * channels;
        const float* b = samples + i1 * channels;
        const float left = a[0] + (b[0] - a[0]) * f;
        const float right = channels > 1 ? a[1] + (b[1] - a[1]) * f : left;
        mix[2 * i] += left * gain.left;
        mix[2 * i + 1] += right * gain.right;
    }
}

}  // namespace

void AudioMixer::Render(std::span<AudioSource* const> sources, const Vec3& listener, const Vec3& listenerRight,
                        size_t frames, std::vector<int16_t>& out) {
    m_Mix.assign(frames * kMixChannels, 0.0f);
    for (const AudioSource* source : sources) {
        if (!source || !source->IsPlaying()) continue;
        const AudioSource::StereoGain gain = source->StereoGainFor(listener, listenerRight);
        if (gain.left > 0.0f || gain.right > 0.0f) MixSource(*source, gain, m_Mix.data(), frames);
    }
    out.resize(m_Mix.size());
    // Two full-scale sources can sum to 2.0; the clamp holds that at 32767, where a bare cast to
    // 16 bits could not represent it.
    for (size_t i = 0; i < m_Mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(m_Mix[i], -1.0f, 1.0f) * 32767.0f));
}

}  // namespace Platform
