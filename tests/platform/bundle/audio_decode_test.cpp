/*
 * Checks that WAV and Ogg Vorbis bytes decode to interleaved float clips, and that input which
 * cannot be decoded gives no clip but an error text. Most inputs are generated by the fixture
 * helpers, so the expected rate, channels, length and sample values are known beforehand; some Ogg
 * inputs are read from disk. Damage is made by cutting, altering or relabelling a good file.
 */
#include <gtest/gtest.h>

#include "BundleTestFiles.h"
#include "OggTestFiles.h"
#include "platform/bundle/AudioDecode.h"

using namespace Platform;
using namespace BundleTest;

namespace {

// The span does not own its bytes. A temporary vector passed here lives to the end of the full
// expression, which is long enough for a decode call in that same expression.
std::span<const uint8_t> S(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

struct WavCase {
    const char* label;
    uint16_t format;
    int bits;
    std::vector<uint8_t> data;  // two mono samples: full negative scale, then half positive scale
    float first, second;
};

// Copies the floats in the machine's own byte order, which agrees with WAV on a little-endian
// host.
std::vector<uint8_t> F32(float a, float b) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &a, 4);
    std::memcpy(v.data() + 4, &b, 4);
    return v;
}
std::vector<uint8_t> F64(double a, double b) {
    std::vector<uint8_t> v(16);
    std::memcpy(v.data(), &a, 8);
    std::memcpy(v.data() + 8, &b, 8);
    return v;
}

}  // namespace

TEST(AudioDecode, WavSampleFormatsDecodeToUnitFloats) {
    // The integer formats scale by their full negative value. In 16 bits, 0x8000 is -32768 / 32768
    // = -1 and 0x4000 is 16384 / 32768 = 0.5. Eight-bit samples are unsigned around 128, so 0x00
    // is -1 and 0xC0 is (192 - 128) / 128 = 0.5.
    const std::vector<WavCase> cases = {
        {"pcm8", 1, 8, {0x00, 0xC0}, -1.0f, 0.5f},
        {"pcm16", 1, 16, {0x00, 0x80, 0x00, 0x40}, -1.0f, 0.5f},
        {"pcm24", 1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}, -1.0f, 0.5f},
        {"pcm32", 1, 32, {0, 0, 0, 0x80, 0, 0, 0, 0x40}, -1.0f, 0.5f},
        {"float32", 3, 32, F32(-1.0f, 0.5f), -1.0f, 0.5f},
        {"float64", 3, 64, F64(-1.0, 0.5), -1.0f, 0.5f},
        {"extensible pcm16", 0xFFFE, 16, {0x00, 0x80, 0x00, 0x40}, -1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        auto result = DecodeWav(S(Wav(c.format, c.bits, 1, 11025, c.data)), "clip");
        ASSERT_TRUE(result.clip) << c.label << ": " << result.error;
        EXPECT_EQ(result.clip->name, "clip");
        EXPECT_EQ(result.clip->sampleRate, 11025) << c.label;
        ASSERT_EQ(result.clip->samples.size(), 2u) << c.label;
        EXPECT_FLOAT_EQ(result.clip->samples[0], c.first) << c.label;
        EXPECT_FLOAT_EQ(result.clip->samples[1], c.second) << c.label;
    }
}

TEST(AudioDecode, StereoKeepsInterleavedFrames) {
    // One frame of two samples: 0x4000 on the left is 0.5 and 0xC000 on the right is -0.5.
    auto result = DecodeWav(S(Wav(1, 16, 2, 8000, {0x00, 0x40, 0x00, 0xC0})), "s");
    ASSERT_TRUE(result.clip);
    EXPECT_EQ(result.clip->channels, 2);
    EXPECT_EQ(result.clip->Frames(), 1u);
    EXPECT_FLOAT_EQ(result.clip->samples[1], -0.5f);
}

TEST(AudioDecode, DamagedWavFailsWithAReason) {
    const auto good = ToneWav(100);
    // The header still promises 200 bytes of samples while 150 are left.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 50);
    std::vector<uint8_t> badFormat = Wav(2, 16, 1, 8000, {0, 0});  // ADPCM: not ours
    std::vector<uint8_t> zeroChannels = Wav(1, 16, 0, 8000, {0, 0});
    // 12 bytes of RIFF header and 24 of format chunk make 36, so the file ends just before its
    // data chunk.
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    const std::vector<std::vector<uint8_t>> damaged = {{}, Bytes("RIFF"), truncated, badFormat, zeroChannels, noData,
                                                       Bytes("RIFF\xff\xff\xff\x7fWAVEfmt ")};
    for (size_t i = 0; i < damaged.size(); ++i) {
        auto result = DecodeWav(S(damaged[i]), "x");
        EXPECT_FALSE(result.clip) << "case " << i;
        EXPECT_FALSE(result.error.empty()) << "case " << i;
    }
}

TEST(AudioDecode, OggVorbisDecodesToTheEncodedLengthAndFormat) {
    struct Case {
        int channels, rate, frames;
    };
    for (const Case c : {Case{1, 8000, 3000}, Case{2, 44100, 10000}, Case{3, 22050, 5000}}) {
        const auto ogg = OggTone(c.channels, c.rate, c.frames);
        auto result = DecodeOgg(S(ogg), "tone");
        ASSERT_TRUE(result.clip) << c.channels << "@" << c.rate << ": " << result.error;
        EXPECT_EQ(result.clip->channels, c.channels);
        EXPECT_EQ(result.clip->sampleRate, c.rate);
        ASSERT_EQ(result.clip->Frames(), size_t(c.frames)) << c.channels << "@" << c.rate;
        // Interleaved: every channel of a frame carries the same tone.
        for (int f : {c.frames / 3, c.frames / 2}) {
            // Frame f starts at sample f * channels. Vorbis is lossy, so the tone is compared
            // within 0.1 and away from the ends of the clip.
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_NEAR(result.clip->samples[size_t(f * c.channels + ch)], ToneSample(f, c.rate), 0.1) << "frame " << f;
        }
    }
    const auto file = ReadFile(std::string(QUON_TEST_DIR) + "/tone.ogg");
    auto result = DecodeAudio(S(file), "file");
    ASSERT_TRUE(result.clip) << result.error;
    EXPECT_EQ(result.clip->channels, 2);
    EXPECT_EQ(result.clip->sampleRate, 22050);
    EXPECT_NEAR(result.clip->Length(), 0.25, 0.01);
}

TEST(AudioDecode, ChainedOggStreamsDecodeAsOneClipOfOneFormat) {
    // The two serial numbers must differ for the joined bytes to count as a chain of two streams.
    auto chain = OggTone(2, 22050, 4000, 1);
    const auto second = OggTone(2, 22050, 3000, 2);
    chain.insert(chain.end(), second.begin(), second.end());
    auto result = DecodeOgg(S(chain), "chain");
    ASSERT_TRUE(result.clip) << result.error;
    EXPECT_EQ(result.clip->Frames(), 7000u);

    auto mixed = OggTone(2, 22050, 4000, 1);
    const auto otherRate = OggTone(2, 44100, 3000, 2);
    mixed.insert(mixed.end(), otherRate.begin(), otherRate.end());
    // A change of rate in mid-chain refuses the whole input; the first stream is not returned
    // alone.
    EXPECT_EQ(DecodeOgg(S(mixed), "mixed").error, "chained streams of differing formats");
}

TEST(AudioDecode, OggDecodedLengthIsBoundedWhateverTheStreamClaims) {
    const auto ogg = OggTone(1, 8000, 3000);
    // The limit is inclusive: 3,000 frames fit a bound of 3,000 and fail one of 2,999.
    EXPECT_TRUE(DecodeOgg(S(ogg), "exact", 3000).clip);
    EXPECT_EQ(DecodeOgg(S(ogg), "over", 2999).error, "stream too long");
    // A last page claiming ten hours, or nearly the whole bound: the clip holds what the stream
    // decodes to, and its memory is sized by that, not by the claim.
    for (int64_t claim : {int64_t{8000} * 3600 * 10, int64_t(kMaxOggSamples) - 1}) {
        auto claiming = ogg;
        SetLastGranule(claiming, claim);
        auto result = DecodeOgg(S(claiming), "claiming");
        ASSERT_TRUE(result.clip) << claim << ": " << result.error;
        EXPECT_GE(result.clip->Frames(), 3000u);
        // A true final granule trims the padding in the last block. With a larger claim that
        // padding stays in, so the length may pass 3,000 by a little.
        EXPECT_LT(result.clip->Frames(), 3000u + 4096u);
        EXPECT_LT(result.clip->samples.capacity(), 2 * result.clip->samples.size()) << claim;
    }
}

TEST(AudioDecode, DamagedOggStreamsFailWithAReason) {
    const auto ogg = OggTone(2, 22050, 5000);
    auto whole = DecodeOgg(S(ogg), "whole");
    ASSERT_TRUE(whole.clip);
    // The first page takes 58 bytes (27 fixed, one segment length and a 30-byte identification
    // packet), so the cut falls just inside the second page and the other headers are lost.
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 60);
    EXPECT_EQ(DecodeAudio(S(cut), "cut").error, "not a readable Ogg Vorbis stream");
    std::vector<uint8_t> scrambled = ogg;
    // Starting at 30 leaves the first page's signature whole, so the input still looks like Ogg.
    for (size_t i = 30; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5a;
    auto bad = DecodeAudio(S(scrambled), "bad");  // may decode a part or nothing, never crash
    if (bad.clip) EXPECT_LE(bad.clip->Frames(), whole.clip->Frames());
    else EXPECT_FALSE(bad.error.empty());
    // Inputs that once found faults in a decoder (damaged codebooks, comment counts and lengths
    // beyond the file): refused, and the sanitizer build sees nothing leaked.
    for (const char* name : {"vorbis_setup_leak", "comment_count_beyond_memory", "comment_longer_than_file"}) {
        const auto bytes = ReadFile(std::string(QUON_SOURCE_DIR) + "/tests/fuzz/regressions/ogg/" + name);
        // ReadFile returns an empty vector for a file it cannot open, so this tells a misplaced
        // fixture from a refused one.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(DecodeAudio(S(bytes), name).error, "not a readable Ogg Vorbis stream") << name;
    }
}
