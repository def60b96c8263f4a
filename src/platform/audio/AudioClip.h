// A decoded audio clip: interleaved float samples in [-1, 1] at the clip's own rate.
// Immutable once made; shared between the bundle that loaded it and the sources that play it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct AudioClip {
    std::string name;
    int sampleRate = 48000;
    int channels = 1;
    std::vector<float> samples;  // frames * channels, interleaved

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double Length() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace Platform
