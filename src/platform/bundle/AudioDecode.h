// Decoding of audio files into clips: RIFF WAVE (PCM 8/16/24/32-bit, IEEE float 32/64-bit, also in
// the extensible layout) and Ogg Vorbis. Damaged input gives an error text, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/audio/AudioClip.h"

namespace Platform {

struct AudioDecodeResult {
    AudioClipPtr clip;  // null on failure
    std::string error;
};

AudioDecodeResult DecodeWav(std::span<const uint8_t> bytes, std::string name);
// A clip is decoded whole into memory: an Ogg Vorbis stream that decodes to more samples than
// this (about eleven minutes of 48 kHz stereo, 256 MiB) is refused, whatever length its pages claim.
constexpr size_t kMaxOggSamples = size_t{64} * 1024 * 1024;
AudioDecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name, size_t maxSamples = kMaxOggSamples);
// By content: "RIFF....WAVE" or "OggS".
AudioDecodeResult DecodeAudio(std::span<const uint8_t> bytes, std::string name);

}  // namespace Platform
