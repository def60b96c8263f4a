/*
 * Checks the mixed 16-bit stereo signal itself. Sources are placed around a listener, the engine
 * is stepped, and the AudioSystem hands each step's samples to its output, which here is either a
 * capture into a vector or a WAV writer. Most clips hold one constant value, so the RMS of the
 * captured signal equals the gain times that value and can be compared with a figure worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/loop/Engine.h"

using namespace Platform;

namespace {

// Appends everything the mixer writes to a vector it does not own, so that vector has to outlive
// the last Write.
struct CaptureOutput : AudioOutput {
    std::vector<int16_t>* samples;
    explicit CaptureOutput(std::vector<int16_t>* s) : samples(s) {}
    void Write(std::span<const int16_t> pcm) override { samples->insert(samples->end(), pcm.begin(), pcm.end()); }
};

AudioClipPtr ConstantClip(float value, double seconds, int rate = 22050, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->channels = channels;
    // The cast rounds down to whole frames before multiplying by the channels, so no frame is left
    // incomplete.
    clip->samples.assign(static_cast<size_t>(seconds * rate) * channels, value);
    return clip;
}

double Rms(const std::vector<int16_t>& pcm, size_t from = 0) {
    double sum = 0;
    for (size_t i = from; i < pcm.size(); ++i) sum += double(pcm[i]) * pcm[i];
    return pcm.size() > from ? std::sqrt(sum / double(pcm.size() - from)) / 32767.0 : 0.0;
}

// One channel of interleaved stereo: 0 left, 1 right.
double ChannelRms(const std::vector<int16_t>& pcm, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += 2, ++n) sum += double(pcm[i]) * pcm[i];
    return n ? std::sqrt(sum / double(n)) / 32767.0 : 0.0;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { AudioSystem::Current().SetOutput(std::make_unique<CaptureOutput>(&pcm)); }

    // The distances 2 and 10 with the default custom curve give a gain that falls evenly from 1 to
    // 0, which the expected values below rely on.
    AudioSource* Speaker(AudioClipPtr clip, Vec3 at, float blend, bool loop = true) {
        auto obj = SceneObject::Create("speaker");
        obj->SetPosition(at);
        auto* s = obj->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetLoop(loop);
        s->SetSpatialBlend(blend);
        s->SetRolloffMode(AudioRolloff::Custom);
        s->SetMinDistance(2.0f);
        s->SetMaxDistance(10.0f);
        return s;
    }

    std::vector<int16_t> pcm;
};

// A constant clip of amplitude 0.5 heard from the listener at the origin, distances 2 to 10.
TEST_F(MixerTest, RmsFollowsTheRolloffCurveAndSpatialBlend) {
    struct Case {
        const char* what;
        float distance, blend;
        double rms;
    };
    // Half-way means 6 units: the distance gain is 1 - (6 - 2) / 8 = 0.5, so 0.5 becomes 0.25.
    // With blend 0.5 the gain is 0.5 + 0.5 * 0.5 = 0.75, so 0.375.
    const Case cases[] = {
        {"3D at the minimum distance", 2, 1, 0.5},
        {"3D half-way", 6, 1, 0.25},
        {"3D at the maximum distance", 10, 1, 0.0},
        {"3D beyond the maximum", 30, 1, 0.0},
        {"flat far away", 30, 0, 0.5},
        {"half 3D half-way", 6, 0.5f, 0.375},
    };
    for (const Case& c : cases) {
        pcm.clear();
        // The source is moved along y only, which leaves it neither left nor right of the
        // listener.
        auto* s = Speaker(ConstantClip(0.5f, 0.3), {0, c.distance, 0}, c.blend);
        s->Play();
        Engine::Current().StepFrames(30, 1.0f / 60);  // 0.5 s: the loop wraps inside
        s->Stop();
        // Half a second at 48000 Hz is 24000 frames of two samples, whatever the clip's own rate
        // is.
        ASSERT_EQ(pcm.size(), 2u * 24000) << c.what;
        EXPECT_NEAR(Rms(pcm), c.rms, 1e-4) << c.what;
        // Straight ahead of the listener: both channels alike.
        EXPECT_NEAR(ChannelRms(pcm, 0), c.rms, 1e-4) << c.what;
        EXPECT_NEAR(ChannelRms(pcm, 1), c.rms, 1e-4) << c.what;
        SceneObject::Destroy(s->ObjectHandle());
    }
}

// A constant clip of amplitude 0.5, 6 units from the listener (gain 0.5 at full blend) in
// several directions; the listener turned half-way round swaps the sides.
TEST_F(MixerTest, ThreeDSoundsArePannedByWhereTheyLieFromTheListener) {
    struct Case {
        const char* what;
        Vec3 at;
        float blend, listenerYaw;
        double left, right;
    };
    // The ear nearer to the sound keeps the full distance gain and only the far one is lowered, by
    // the sideways share of the direction times the blend. At 45 degrees that share is sqrt(0.5),
    // leaving 0.25 * 0.293 = 0.073 on the left; at half blend directly to the right the left ear
    // keeps half of 0.375.
    const Case cases[] = {
        {"to the right", {6, 0, 0}, 1, 0, 0.0, 0.25},
        {"to the left", {-6, 0, 0}, 1, 0, 0.25, 0.0},
        {"ahead", {0, 0, 6}, 1, 0, 0.25, 0.25},
        {"45 degrees right", {6 / std::sqrt(2.0f), 0, 6 / std::sqrt(2.0f)}, 1, 0, 0.25 * (1 - std::sqrt(0.5)), 0.25},
        {"half 3D to the right", {6, 0, 0}, 0.5f, 0, 0.375 * 0.5, 0.375},
        {"flat to the right", {6, 0, 0}, 0, 0, 0.5, 0.5},
        {"to the right of a listener turned round", {6, 0, 0}, 1, 180, 0.25, 0.0},
    };
    for (const Case& c : cases) {
        pcm.clear();
        auto ears = SceneObject::Create("ears");
        ears->SetLocalAngles({0, c.listenerYaw, 0});
        ears->AddComponent<AudioListener>();
        auto* s = Speaker(ConstantClip(0.5f, 0.3), c.at, c.blend);
        s->Play();
        Engine::Current().StepFrames(30, 1.0f / 60);
        s->Stop();
        EXPECT_NEAR(ChannelRms(pcm, 0), c.left, 1e-3) << c.what;
        EXPECT_NEAR(ChannelRms(pcm, 1), c.right, 1e-3) << c.what;
        SceneObject::Destroy(s->ObjectHandle());
        SceneObject::Destroy(ears);
        Engine::Current().Step(1.0f / 60);  // the destroys take effect
        pcm.clear();
    }
}

TEST_F(MixerTest, ResamplesLinearlyAndEndsWithTheClip) {
    auto clip = std::make_shared<AudioClip>();
    // Half of the output rate, so each clip frame spans two output frames and every second one is
    // interpolated.
    clip->sampleRate = 24000;
    clip->channels = 2;
    clip->samples = {0.0f, -0.5f, 1.0f, 0.5f};  // two stereo frames
    Speaker(clip, {}, 0, false)->Play();
    Engine::Current().Step(0.001f);  // 48 frames
    ASSERT_EQ(pcm.size(), 96u);
    const std::vector<int16_t> head(pcm.begin(), pcm.begin() + 10);
    // Read in left and right pairs: the first frame (0, -0.5), the middle (0.5, 0), the second
    // frame (1, 0.5), the same again because there is no later frame to blend with, then silence.
    // Half of 32767 is 16383.5 and rounds away from zero to 16384.
    EXPECT_EQ(head, (std::vector<int16_t>{0, -16384, 16384, 0, 32767, 16384, 32767, 16384, 0, 0}));
}

TEST_F(MixerTest, AThousandSourcesSumAndClamp) {
    for (float amplitude : {0.0004f, 0.01f}) {
        pcm.clear();
        std::vector<AudioSource*> sources;
        auto clip = ConstantClip(amplitude, 0.1, 48000);
        for (int i = 0; i < 1000; ++i) sources.push_back(Speaker(clip, {}, 0));
        for (auto* s : sources) s->Play();
        Engine::Current().StepFrames(2, 0.01f);
        // The quiet set adds up to 0.4 and stays unclamped; the loud one would reach 10 and is
        // held at full scale.
        const double expected = std::min(1.0, 1000.0 * amplitude);
        // The sum must be formed before rounding to 16 bits. One source of 0.0004 is 13.1 steps;
        // rounding each to 13 would give 0.3967, outside the tolerance.
        EXPECT_NEAR(Rms(pcm), expected, 2e-4) << amplitude;
        for (auto* s : sources) SceneObject::Destroy(s->ObjectHandle());
        // A step of zero length lets the destroys take effect without moving time on.
        Engine::Current().Step(0.0f);
    }
    EXPECT_EQ(AudioSystem::Current().ActiveSourceCount(), 0u);
}

TEST_F(MixerTest, PausedAndSilentSourcesAddNothing) {
    auto* paused = Speaker(ConstantClip(0.5f, 1), {}, 0);
    paused->Play();
    paused->Pause();
    auto* muted = Speaker(ConstantClip(0.5f, 1), {}, 0);
    // Unlike the paused source this one keeps playing, but its gain is 0.
    muted->SetVolume(0.0f);
    muted->Play();
    Engine::Current().StepFrames(3, 0.02f);
    EXPECT_EQ(Rms(pcm), 0.0);
}

// Laid over the first 44 bytes of the file as they are. The fields are ordered so that no padding
// arises, and the file's little-endian numbers are read directly, which needs a little-endian
// machine.
struct WavHeader {
    char riff[4];
    uint32_t riffSize;
    char wave[8];
    uint32_t fmtSize;
    uint16_t format, channels;
    uint32_t rate, byteRate;
    uint16_t blockAlign, bits;
    char data[4];
    uint32_t dataSize;
};
// Padding or a changed field would shift every later value, so the size is checked at compile
// time.
static_assert(sizeof(WavHeader) == 44);

WavHeader ReadHeader(const std::string& path, uintmax_t* fileSize) {
    WavHeader h{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    *fileSize = std::filesystem::file_size(path);
    return h;
}

TEST_F(MixerTest, TheWavHeaderMatchesTheFileAfterEveryWrite) {
    const std::string path = std::string(QUON_BINARY_DIR) + "/wav_writer_test.wav";
    {
        AudioSystem::Current().SetOutput(std::make_unique<WavWriter>(path));
        uintmax_t size = 0;
        // The header is complete on disk as soon as the writer exists, before any sound: 44 bytes
        // and a data size of 0.
        WavHeader h = ReadHeader(path, &size);
        EXPECT_EQ(std::string(h.riff, 4), "RIFF");
        EXPECT_EQ(std::string(h.wave, 8), "WAVEfmt ");
        EXPECT_EQ(std::string(h.data, 4), "data");
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.rate, 48000u);
        // 48000 frames of 2 channels with 2 bytes each make 192000 bytes a second.
        EXPECT_EQ(h.byteRate, 192000u);
        EXPECT_EQ(h.blockAlign, 4);
        EXPECT_EQ(h.bits, 16);
        EXPECT_EQ(h.dataSize, 0u);
        EXPECT_EQ(size, 44u);

        auto clip = ConstantClip(0.25f, 1);
        auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
        s->SetClip(clip);
        s->Play();
        Engine::Current().StepFrames(10, 1.0f / 60);  // still open, as if the run were killed now
        h = ReadHeader(path, &size);
        // Ten steps of 1/60 s are 8000 frames of 4 bytes. The RIFF size counts the file without
        // its first 8 bytes, hence 36 plus the data.
        EXPECT_EQ(h.dataSize, 8000u * 4);
        EXPECT_EQ(h.riffSize, 36u + 8000 * 4);
        EXPECT_EQ(size, 44u + 8000 * 4);
        int16_t last[2];
        std::ifstream in(path, std::ios::binary);
        // The last 4 bytes are the final stereo frame, which shows that the samples themselves
        // have reached the file and not just the sizes.
        in.seekg(-4, std::ios::end);
        in.read(reinterpret_cast<char*>(last), 4);
        EXPECT_EQ(last[0], 8192);  // 0.25 of full scale, rounded
        EXPECT_EQ(last[1], 8192);
    }
    Engine::Reset();
    std::filesystem::remove(path);
    // A path that cannot be opened is reported by the constructor, so a writer that exists has its
    // file.
    EXPECT_THROW(WavWriter("/nonexistent-dir/x.wav"), std::runtime_error);
}

}  // namespace
