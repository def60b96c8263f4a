// Ogg Vorbis fixtures made by the reference encoder (libvorbisenc), so tests know exactly what a
// stream holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace BundleTest {

// Frame f of the tone every channel of OggTone carries: 440 Hz at half scale.
inline float ToneSample(int frame, int rate) { return 0.5f * float(std::sin(2 * M_PI * 440.0 * frame / rate)); }

// A stream of the given format and length. Streams of different serial numbers chain when their
// bytes are concatenated.
std::vector<uint8_t> OggTone(int channels, int rate, int frames, int serial = 1);

// Rewrites the granule position of the stream's last page (the length the stream claims), with
// the page's checksum made right again.
void SetLastGranule(std::vector<uint8_t>& ogg, int64_t granule);

}  // namespace BundleTest
