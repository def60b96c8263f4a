#include <gtest/gtest.h>

#include "BundleTestFiles.h"
#include "platform/bundle/AudioDecode.h"

using namespace Platform;
using namespace BundleTest;

namespace {

std::span<const uint8_t> S(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

struct WavCase {
    const char* label;
    uint16_t format;
    int bits;
    std::vector<uint8_t> data;  // two mono samples: full negative scale, then half positive scale
    float first, second;
};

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
    auto result = DecodeWav(S(Wav(1, 16, 2, 8000, {0x00, 0x40, 0x00, 0xC0})), "s");
    ASSERT_TRUE(result.clip);
    EXPECT_EQ(result.clip->channels, 2);
    EXPECT_EQ(result.clip->Frames(), 1u);
    EXPECT_FLOAT_EQ(result.clip->samples[1], -0.5f);
}

TEST(AudioDecode, DamagedWavFailsWithAReason) {
    const auto good = ToneWav(100);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 50);
    std::vector<uint8_t> badFormat = Wav(2, 16, 1, 8000, {0, 0});  // ADPCM: not ours
    std::vector<uint8_t> zeroChannels = Wav(1, 16, 0, 8000, {0, 0});
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    const std::vector<std::vector<uint8_t>> damaged = {{}, Bytes("RIFF"), truncated, badFormat, zeroChannels, noData,
                                                       Bytes("RIFF\xff\xff\xff\x7fWAVEfmt ")};
    for (size_t i = 0; i < damaged.size(); ++i) {
        auto result = DecodeWav(S(damaged[i]), "x");
        EXPECT_FALSE(result.clip) << "case " << i;
        EXPECT_FALSE(result.error.empty()) << "case " << i;
    }
}

TEST(AudioDecode, OggVorbisDecodesAndDamagedStreamsFail) {
    const auto ogg = ReadFile(std::string(QUON_TEST_DIR) + "/tone.ogg");
    auto result = DecodeAudio(S(ogg), "tone");
    ASSERT_TRUE(result.clip) << result.error;
    EXPECT_EQ(result.clip->channels, 2);
    EXPECT_EQ(result.clip->sampleRate, 22050);
    EXPECT_NEAR(result.clip->Length(), 0.25, 0.01);

    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 60);
    EXPECT_FALSE(DecodeAudio(S(cut), "cut").clip);
    std::vector<uint8_t> scrambled = ogg;
    for (size_t i = 30; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5a;
    auto bad = DecodeAudio(S(scrambled), "bad");  // may decode a part or nothing, never crash
    if (bad.clip) {
        EXPECT_LT(bad.clip->Frames(), result.clip->Frames() + 1);
    }
    // A damaged codebook that the decoder's own failure path leaked (found by fuzzing): refused,
    // and the leak checker of the sanitizer build sees nothing left behind.
    const auto leaky = ReadFile(std::string(QUON_SOURCE_DIR) + "/tests/fuzz/regressions/ogg/vorbis_setup_leak");
    EXPECT_FALSE(DecodeAudio(S(leaky), "leaky").clip);
    // A comment count whose list the decoder cannot allocate: it then walked a null list.
    const auto comments = ReadFile(std::string(QUON_SOURCE_DIR) + "/tests/fuzz/regressions/ogg/comment_count_beyond_memory");
    EXPECT_EQ(DecodeAudio(S(comments), "comments").error, "damaged comment header");
    // A comment longer than the file: the decoder's size arithmetic overflowed and it wrote past its memory.
    const auto longComment = ReadFile(std::string(QUON_SOURCE_DIR) + "/tests/fuzz/regressions/ogg/comment_longer_than_file");
    EXPECT_EQ(DecodeAudio(S(longComment), "long").error, "damaged comment header");
}
