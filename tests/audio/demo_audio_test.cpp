// The demo game plays its music and a few sounds through the framework, into the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/CAudioMgr.h"
#include "core/CMain.h"
#include "platform/app/Application.h"
#include "platform/audio/AudioSystem.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"

namespace {

namespace fs = std::filesystem;

// Collects the mixer's output as 16-bit samples, left and right by turns.
struct Capture : Platform::AudioOutput {
    std::vector<int16_t> pcm;
    void Write(std::span<const int16_t> s) override { pcm.insert(pcm.end(), s.begin(), s.end()); }
};

class DemoAudioTest : public ::testing::Test {};

TEST_F(DemoAudioTest, TheDemoPlaysMusicAndSounds) {
    const fs::path storage = fs::current_path() / "tmp" / "demo_storage";
    fs::remove_all(storage);
    Platform::PackOptions pack;
    pack.source = std::string(QUON_SOURCE_DIR) + "/examples/demo";
    pack.output = (storage / "quon").string();
    auto packed = Platform::PackResourceSet(pack);
    ASSERT_TRUE(packed.ok) << packed.error;
    Platform::Application::Current().SetPersistentDataPath(storage.string());

    auto capture = std::make_unique<Capture>();
    // The audio system owns the capture after the move below, so a plain pointer is kept for
    // reading the samples later.
    Capture* out = capture.get();
    // The output is set before the game starts, so the capture begins with the first mixed frame
    // and sample positions can be read as times.
    Platform::AudioSystem::Current().SetOutput(std::move(capture));
    Platform::LogCapture log;
    // Adding the component runs the start-up at once, which is why the next line can check it
    // before any frame.
    Platform::SceneObject::Create("Main")->AddComponent<Framework::CMain>();
    ASSERT_TRUE(Framework::CMain::Instance->IsInitFramework());
    // 90 frames are 1.5 s: one second before the coin and half a second from it on.
    Platform::Engine::Current().StepFrames(90, 1.0f / 60);

    Framework::CAudioMgr& audio = Framework::CAudioMgr::Instance();
    EXPECT_EQ(audio.CurBGMusicName(), "theme");
    EXPECT_TRUE(audio.BGMusicPlayer()->IsPlaying());
    EXPECT_GE(audio.Counter(), 2) << "sounds started";
    double sum = 0;
    // The squares are summed as double because an int sum would overflow after a few loud samples.
    // With no samples at all the root mean square is NaN, which also fails the check.
    for (int16_t s : out->pcm) sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / double(out->pcm.size())), 100.0);
    // Music, clicks and 2D sounds play alike on both channels; the coin plays 3 units to the
    // listener's right a second in, on the right channel only: the channels differ from then on.
    const size_t coinFrame = static_cast<size_t>(1.0 * Platform::kMixSampleRate);
    double differenceBefore = 0, differenceAfter = 0, left = 0, right = 0;
    // The condition needs both samples of a pair, so an odd one at the end is left out.
    for (size_t frame = 0; 2 * frame + 1 < out->pcm.size(); ++frame) {
        const double l = out->pcm[2 * frame], r = out->pcm[2 * frame + 1];
        (frame < coinFrame ? differenceBefore : differenceAfter) += (r - l) * (r - l);
        if (frame >= coinFrame) {
            left += l * l;
            right += r * r;
        }
    }
    EXPECT_EQ(differenceBefore, 0.0) << "before the coin, every sound is centred";
    EXPECT_GT(differenceAfter, 0.0);
    EXPECT_GT(right, left) << "the coin is heard on the right";
    // Only errors that name these two managers fail the test; other errors are let through.
    for (const std::string& line : log.Messages(Platform::LogLevel::Error)) {
        EXPECT_EQ(line.find("CAudioMgr"), std::string::npos) << line;
        EXPECT_EQ(line.find("CResourceMgr"), std::string::npos) << line;
    }
}

}  // namespace
