/*
 * Drives AudioSource through whole engine frames and reads back its state, playback time and gain,
 * without listening to any samples. Play enters a source in the AudioSystem's active count;
 * reaching the clip's end or being destroyed takes it out. The later tests work out gain by hand
 * from volume, spatial blend, rolloff mode and the distance to the listener, both for sources
 * built in code and for those read from scene data.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioSystem.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/scene/SceneData.h"

using namespace Platform;

namespace {

// The length follows from the sample count: 0.1 s at 48000 Hz is 4800 samples.
AudioClipPtr SilentClip(double seconds, int rate = 48000) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->samples.assign(static_cast<size_t>(seconds * rate), 0.0f);
    return clip;
}

class AudioSourceTest : public ::testing::Test {
protected:
    AudioSource* NewSource(AudioClipPtr clip, bool loop = false) {
        auto* s = SceneObject::Create("source")->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetLoop(loop);
        return s;
    }
};

TEST_F(AudioSourceTest, PlaysUntilTheClipLengthHasPassedInUnscaledTime) {
    auto* s = NewSource(SilentClip(0.1));
    Engine::Current().SetTimeScale(0.0f);  // paused game time does not hold audio back
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Engine::Current().Step(0.05f);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->PlaybackTime(), 0.05, 1e-6);
    // The second step brings the time to exactly the clip's 0.1 s, and reaching the end already
    // counts as finished.
    Engine::Current().Step(0.05f);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(AudioSystem::Current().ActiveSourceCount(), 0u);
}

TEST_F(AudioSourceTest, PauseResumeStopAndLoop) {
    auto* s = NewSource(SilentClip(0.1));
    s->Play();
    Engine::Current().Step(0.04f);
    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    Engine::Current().StepFrames(10, 0.04f);  // paused time stands still
    EXPECT_NEAR(s->PlaybackTime(), 0.04, 1e-6);
    s->Resume();
    EXPECT_TRUE(s->IsPlaying());
    Engine::Current().Step(0.04f);
    EXPECT_NEAR(s->PlaybackTime(), 0.08, 1e-6);
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->PlaybackTime(), 0.0);
    s->Resume();  // only a paused source resumes
    EXPECT_FALSE(s->IsPlaying());

    auto* looped = NewSource(SilentClip(0.1), true);
    looped->Play();
    // Seven steps of 0.04 s make 0.28 s, which is two full rounds of the 0.1 s clip and 0.08 s
    // into the third.
    Engine::Current().StepFrames(7, 0.04f);
    EXPECT_TRUE(looped->IsPlaying());
    EXPECT_NEAR(looped->PlaybackTime(), 0.08, 1e-6);  // 0.28 wrapped
}

TEST_F(AudioSourceTest, NothingPlaysWithoutAClipOrOnAnInactiveObject) {
    auto* none = NewSource(nullptr);
    none->Play();
    EXPECT_FALSE(none->IsPlaying());

    LogCapture log;
    auto* inactive = NewSource(SilentClip(1));
    inactive->Object().SetSwitchedOn(false);
    inactive->Play();
    EXPECT_FALSE(inactive->IsPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AudioSource cannot play on an inactive object: source"));

    auto* replaced = NewSource(SilentClip(1));
    replaced->Play();
    // Changing the clip stops the source, even though the new clip is valid and longer.
    replaced->SetClip(SilentClip(2));
    EXPECT_FALSE(replaced->IsPlaying());
}

TEST_F(AudioSourceTest, DeactivatingStopsAndDestroyingForgetsTheSource) {
    auto* s = NewSource(SilentClip(1));
    s->Play();
    s->Object().SetSwitchedOn(false);
    EXPECT_FALSE(s->IsPlaying());
    // Switching the object on again does not restart the sound; it takes a new Play.
    s->Object().SetSwitchedOn(true);
    EXPECT_FALSE(s->IsPlaying());

    s->Play();
    SceneObject::Destroy(s->ObjectHandle());
    // The destroy takes effect during a step, so the count is read only after one has run.
    Engine::Current().Step(0.02f);
    EXPECT_EQ(AudioSystem::Current().ActiveSourceCount(), 0u);
}

// A source started during a frame's updates is still playing when later updates of that frame
// run, however short its clip.
TEST_F(AudioSourceTest, ASoundStartedInAFrameStillPlaysForTheRestOfThatFrame) {
    struct Starter : Component {
        AudioSource* source = nullptr;
        void OnUpdate() override {
            // Plays in the first frame only; a Play in the second would hide that the clip has
            // ended.
            if (Platform::Time::FrameCount() == 1) source->Play();
        }
    };
    struct Watcher : Component {
        AudioSource* source = nullptr;
        std::vector<bool> seen;
        void OnUpdate() override { seen.push_back(source->IsPlaying()); }
    };
    auto* s = NewSource(SilentClip(0.001));
    auto obj = SceneObject::Create("driver");
    // Starter is added before Watcher and updates first, so Watcher's first look comes after Play
    // in the same frame.
    obj->AddComponent<Starter>()->source = s;
    auto* watcher = obj->AddComponent<Watcher>();
    watcher->source = s;
    Engine::Current().StepFrames(2, 0.02f);
    // The clip lasts 1 ms and the frame 20 ms, yet the first frame still sees it playing. It has
    // ended by the second.
    EXPECT_EQ(watcher->seen, (std::vector<bool>{true, false}));
}

TEST_F(AudioSourceTest, ACloneKeepsTheSettingsAndStartsStopped) {
    auto* s = NewSource(SilentClip(1), true);
    s->SetVolume(0.25f);
    s->SetSpatialBlend(1.0f);
    s->SetRolloffMode(AudioRolloff::Custom);
    s->SetMinDistance(3.0f);
    s->SetMaxDistance(9.0f);
    // The original is playing when it is cloned, so the clone's stopped state shows that playback
    // is not copied along with the settings.
    s->Play();
    auto clone = SceneObject::Clone(s->ObjectHandle());
    auto* c = clone->FindComponent<AudioSource>();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_EQ(c->Clip(), s->Clip());
    EXPECT_TRUE(c->Loop());
    EXPECT_FLOAT_EQ(c->Volume(), 0.25f);
    EXPECT_FLOAT_EQ(c->SpatialBlend(), 1.0f);
    EXPECT_EQ(c->RolloffMode(), AudioRolloff::Custom);
    EXPECT_FLOAT_EQ(c->MinDistance(), 3.0f);
    EXPECT_FLOAT_EQ(c->MaxDistance(), 9.0f);
    c->Play();
    EXPECT_EQ(AudioSystem::Current().ActiveSourceCount(), 2u);
}

TEST_F(AudioSourceTest, RolloffGains) {
    // No scene object is needed, since DistanceGain works from the settings and the distance
    // passed in.
    AudioSource s;
    s.SetRolloffMode(AudioRolloff::Custom);
    s.SetMinDistance(2.0f);
    s.SetMaxDistance(10.0f);
    struct Case {
        float distance, gain;
    };
    // Without a given curve the gain falls in a straight line from the minimum to the maximum
    // distance: at 4 it is 1 - (4 - 2) / (10 - 2) = 0.75.
    for (Case c : {Case{0, 1}, {2, 1}, {4, 0.75f}, {6, 0.5f}, {10, 0}, {50, 0}})
        EXPECT_FLOAT_EQ(s.DistanceGain(c.distance), c.gain) << "default custom curve at " << c.distance;

    s.SetCustomCurve({{1.0f, 0.2f}, {0.0f, 1.0f}, {0.5f, 0.4f}});  // sorted on set
    // A given curve runs over distance divided by the maximum distance, and the minimum plays no
    // part. At 2.5 the position is 0.25, half-way between the keys at 0 and 0.5, so the gain is (1
    // + 0.4) / 2 = 0.7. Past the last key its value is held.
    for (Case c : {Case{0, 1}, {2.5f, 0.7f}, {5, 0.4f}, {10, 0.2f}, {40, 0.2f}})
        EXPECT_NEAR(s.DistanceGain(c.distance), c.gain, 1e-6) << "given curve at " << c.distance;

    s.SetRolloffMode(AudioRolloff::Logarithmic);
    // The gain is the minimum distance over the actual one, 2 / 4 = 0.5. It is held at 1 inside
    // the minimum and stops falling at the maximum, so 20 gives the same 0.2 as 10.
    for (Case c : {Case{1, 1}, {4, 0.5f}, {10, 0.2f}, {20, 0.2f}})
        EXPECT_FLOAT_EQ(s.DistanceGain(c.distance), c.gain) << "logarithmic at " << c.distance;
}

TEST_F(AudioSourceTest, SpatialBlendMixesFlatAndDistanceGainAroundTheListener) {
    auto* s = NewSource(SilentClip(1));
    s->SetRolloffMode(AudioRolloff::Custom);
    s->SetMinDistance(1.0f);
    s->SetMaxDistance(5.0f);
    s->SetVolume(0.8f);
    s->Object().SetPosition({0, 0, 5});  // at max distance from the origin
    auto& audio = AudioSystem::Current();
    s->SetSpatialBlend(0.0f);
    EXPECT_FLOAT_EQ(s->GainFor(audio.ListenerPosition()), 0.8f);
    s->SetSpatialBlend(0.25f);
    // The distance gain is 0 here, so only the flat share of 0.75 is left: 0.8 * 0.75 = 0.6.
    EXPECT_FLOAT_EQ(s->GainFor(audio.ListenerPosition()), 0.6f);
    s->SetSpatialBlend(1.0f);
    EXPECT_FLOAT_EQ(s->GainFor(audio.ListenerPosition()), 0.0f);

    auto ear = SceneObject::Create("Camera");
    ear->SetPosition({0, 0, 4});
    ear->AddComponent<AudioListener>();
    EXPECT_EQ(audio.ListenerPosition(), Vec3(0, 0, 4));
    // The listener is now 1 unit away, which is the minimum distance, so the full volume is back
    // even at full blend.
    EXPECT_FLOAT_EQ(s->GainFor(audio.ListenerPosition()), 0.8f);
    ear->SetSwitchedOn(false);
    // A switched-off listener no longer counts, and the position falls back to the origin.
    EXPECT_EQ(audio.ListenerPosition(), Vec3(0));
}

TEST_F(AudioSourceTest, SceneDataReadsSourcesAndListeners) {
    auto data = SceneData::Parse(R"({"objects":[
        {"name":"Camera","components":[{"type":"AudioListener"}]},
        {"name":"Speaker","position":[3,0,0],"components":[{"type":"AudioSource","volume":0.5,"loop":true,
          "spatialBlend":1,"rolloffMode":"custom","minDistance":1,"maxDistance":4,
          "customCurve":[[0,1],[1,0.5]]}]}]})");
    auto tops = data.Build();
    auto* s = tops[1]->FindComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(tops[0]->FindComponent<AudioListener>(), nullptr);
    EXPECT_FLOAT_EQ(s->Volume(), 0.5f);
    EXPECT_TRUE(s->Loop());
    EXPECT_EQ(s->RolloffMode(), AudioRolloff::Custom);
    EXPECT_FLOAT_EQ(s->DistanceGain(4.0f), 0.5f);
    // The speaker is 3 units from the origin, at 0.75 of the curve: 1 - 0.5 * 0.75 = 0.625, times
    // the volume 0.5 gives 0.3125.
    EXPECT_FLOAT_EQ(s->GainFor(AudioSystem::Current().ListenerPosition()), 0.5f * (1.0f - 0.5f * 0.75f));

    auto bad = SceneData::Parse(R"({"objects":[{"components":[{"type":"AudioSource","rolloffMode":"loud"}]}]})");
    // Parse accepts the unknown rolloff word; it is rejected only when the components are built.
    EXPECT_THROW(bad.Build(), SceneDataError);
}

}  // namespace
