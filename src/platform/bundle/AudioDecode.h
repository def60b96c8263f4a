// Decoding of audio files into clips: RIFF WAVE (PCM 8/16/24/32-bit, IEEE float 32/64-bit, also in
// the extensible layout) and Ogg Vorbis. Damaged input gives an error text, never a crash.
#pragma once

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
AudioDecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name);
// By content: "RIFF....WAVE" or "OggS".
AudioDecodeResult DecodeAudio(std::span<const uint8_t> bytes, std::string name);

}  // namespace Platform
