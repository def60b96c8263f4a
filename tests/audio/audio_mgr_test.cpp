/*
 * Runs the audio manager against real bundles, which the fixture packs from generated WAV files
 * before each test and places in a storage folder of the test's own. A test calls the manager,
 * from C++ or from a Lua chunk, then steps the engine by fixed frames, because finished sounds are
 * noticed and tracked targets followed only when frames run. Results are read back from the flat
 * and 3D sound lists, the per-name counts, the audio sources, the scene nodes and the bundles'
 * reference counts. One test goes further and reads the samples that come out of the mixer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/CAudioMgr.h"
#include "core/CAppConst.h"
#include "core/CDefaultPool.h"
#include "core/CSceneObjectPoolMgr.h"
#include "platform/app/Application.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaEnvironment.h"
#include "resources/CResourceMgr.h"

namespace Framework {

// Reaches the manager's limits and counter, which scripts cannot set.
class CAudioMgrTestAccess {
public:
    // The value is compared with the list before a sound is added, so 2 lets a list grow to three
    // sounds.
    static void SetTotalMax(CAudioMgr& m, int32_t v) { m.m_TotalSoundMaxCount = v; }
    // The counter holds the last id handed out: after setting 99998 the next sound gets 99999.
    static void SetCounter(CAudioMgr& m, int32_t v) { m.m_Counter = v; }
};

}  // namespace Framework

using namespace Framework;
using Platform::AudioSource;
using Platform::Engine;
using Platform::Handle;
using Platform::LogCapture;
using Platform::LogLevel;
using Platform::SceneObject;
using Platform::Vec3;
namespace fs = std::filesystem;

namespace {

// Sixty frames make one second of engine time, so the step counts below convert directly: 12
// frames are 0.2 s and 30 frames are 0.5 s.
constexpr float kFrame = 1.0f / 60;

// A constant mono WAV file of the given length, written by the engine's own writer.
std::vector<uint8_t> ConstantWav(const fs::path& dir, double seconds, int16_t value = 8192) {
    // The scratch file lies in dir itself, outside the "src" tree, so it is never packed, and each
    // call can overwrite it.
    const fs::path path = dir / "tone.wav";
    {
        // The inner block destroys the writer before the file is opened for reading, so the bytes
        // read back are those of a finished file.
        Platform::WavWriter wav(path.string(), 8000, 1);
        // At 8000 samples a second, 0.1 s gives 800 samples and 2 s gives 16000.
        std::vector<int16_t> samples(static_cast<size_t>(seconds * 8000), value);
        wav.Write(samples);
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own packed resource set and a manager on which Init has run. The order in
// SetUp matters: files are written, packed into storage, the storage path is set, and only then do
// the resource and audio managers start.
class AudioMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name and is wiped first, so leftovers of an earlier run
        // cannot end up in the pack.
        dir = fs::current_path() / "tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        const fs::path src = dir / "src" / "bundles";
        // The manager is asked for a short name and finds the bundle by prefix: PlayMusic("theme")
        // uses the bundle "music_theme" and the clip "theme", PlaySound("click") uses
        // "sound_click" and the clip "click". Names given here must keep to that pattern.
        auto bundle = [&](const std::string& name, const std::string& file, std::vector<uint8_t> bytes) {
            fs::create_directories(src / name);
            // The stream is a temporary, so it closes at the end of this statement and the bytes
            // are on disk before packing begins.
            std::ofstream(src / name / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        // ConstantWav writes directly into this folder, and opening a file does not create its
        // folder, so this must come before the first clip.
        fs::create_directories(dir);
        // The lengths decide how many frames a test must step: music lasts 120 frames, a click 6
        // and a boom 30.
        bundle("music_theme", "theme.wav", ConstantWav(dir, 2.0));
        bundle("music_battle", "battle.wav", ConstantWav(dir, 2.0));
        bundle("sound_click", "click.wav", ConstantWav(dir, 0.1));
        bundle("sound_boom", "boom.wav", ConstantWav(dir, 0.5));
        // Six bytes are too few for a WAV header, so the clip is present in the bundle but cannot
        // be decoded.
        bundle("sound_broken", "broken.wav", {'R', 'I', 'F', 'F', 0, 0});
        // This bundle loads but holds no clip of the expected name, a different failure from the
        // broken one above.
        bundle("sound_empty", "readme.txt", {'x'});
        bundle("music_silent", "readme.txt", {'x'});
        Platform::PackOptions pack;
        pack.source = (dir / "src").string();
        // The pack goes into "quon" below the folder that becomes the storage path, since bundles
        // are looked up in that subfolder.
        pack.output = (dir / "storage" / "quon").string();
        pack.version = "1.0.0.0";
        auto packed = Platform::PackResourceSet(pack);
        ASSERT_TRUE(packed.ok) << packed.error;
        Platform::Application::Current().SetPersistentDataPath((dir / "storage").string());
        CResourceMgr::Instance().Init();
        mgr = &CAudioMgr::Instance();
        mgr->Init();
    }

    // Looks the bundle up without taking a reference, so the check does not alter the count it
    // reports. A bundle that is not loaded counts as 0.
    static int RefCount(const std::string& bundle) {
        CGameAssetPtr asset = CResourceMgr::Instance().GetAssetBundleDontAddRef(bundle);
        return asset ? asset->refCount() : 0;
    }
    static void Step(int frames = 1) { Engine::Current().StepFrames(frames, kFrame); }
    // The sound objects under "SoundPlayer", without the template.
    std::vector<Handle<SceneObject>> Playing() const {
        std::vector<Handle<SceneObject>> out;
        // The template stays under the same node as the sounds, so it has to be left out by name.
        for (auto& child : mgr->SoundRoot()->Children())
            if (child->Name() != "soundObjectPrefab") out.push_back(child);
        return out;
    }
    // The index follows the order in which the sounds were started. An index past the end throws
    // from at() and fails the test, where operator[] would read beyond the list.
    AudioSource* SoundSource(size_t i, bool is3D = false) const {
        return (is3D ? mgr->Audio3DList() : mgr->AudioList()).at(i)->audioSourceCom().Get();
    }

    fs::path dir;
    CAudioMgr* mgr = nullptr;
};

TEST_F(AudioMgrTest, InitBuildsThePlayersAndTheSoundPool) {
    Handle<SceneObject> node = SceneObject::Find("MgrRoot/CAudioMgr");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->FindComponent<CAudioMgr>(), mgr);
    EXPECT_EQ(mgr->BGMusicPlayer()->Object().Name(), "MusicPlayer");
    EXPECT_EQ(mgr->BGMusicPlayer()->Object().Parent(), node);
    EXPECT_EQ(mgr->SoundRoot(), node->FindChild("SoundPlayer"));
    Handle<SceneObject> soundTemplate = node->FindChild("SoundPlayer/soundObjectPrefab");
    ASSERT_TRUE(soundTemplate);
    // The template must stay switched off, as it is only there to be copied.
    EXPECT_FALSE(soundTemplate->SwitchedOn());
    EXPECT_NE(soundTemplate->FindComponent<AudioSource>(), nullptr);
    ASSERT_TRUE(CSceneObjectPoolMgr::Instance().CheckIsExistPool("soundObject"));
    Handle<SceneObject> poolNode = SceneObject::Find("Pools/soundObject");
    ASSERT_TRUE(poolNode);
    // Init leaves one object ready in the pool before any sound is asked for.
    EXPECT_EQ(poolNode->ChildCount(), 1u);
    EXPECT_TRUE(mgr->musicSwitch());
    EXPECT_TRUE(mgr->soundSwitch());
    EXPECT_EQ(mgr->Counter(), 0);
}

TEST_F(AudioMgrTest, MusicPlaysOnceAndSwitchingReleasesTheOldBundle) {
    LogCapture log;
    mgr->PlayMusic("theme", true);
    AudioSource* player = mgr->BGMusicPlayer().Get();
    ASSERT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->Clip()->name, "theme");
    EXPECT_EQ(mgr->CurBGMusicName(), "theme");
    // The playing music holds exactly one reference to its bundle.
    EXPECT_EQ(RefCount("music_theme"), 1);
    Step(30);
    mgr->PlayMusic("theme", true);  // the same music restarts nothing
    // 30 frames have passed, so a time of 0.5 s shows that the second call did not start the clip
    // again from 0.
    EXPECT_NEAR(player->PlaybackTime(), 0.5, 1e-3);
    mgr->PauseMusic();
    mgr->PlayMusic("theme", true);  // and does not resume it either
    EXPECT_FALSE(player->IsPlaying());
    mgr->ResumeMusic();
    EXPECT_TRUE(player->IsPlaying());
    // Three PlayMusic calls for the same name took one reference in total, so a single release is
    // enough to free the bundle.
    EXPECT_EQ(RefCount("music_theme"), 1);

    mgr->PlayMusic("battle", false);
    // The old music's reference is given back when the new music starts, without a StopMusic call
    // in between.
    EXPECT_EQ(RefCount("music_theme"), 0);
    EXPECT_EQ(RefCount("music_battle"), 1);
    EXPECT_EQ(player->Clip()->name, "battle");
    EXPECT_FALSE(player->Loop());
    mgr->StopMusic();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(mgr->CurBGMusicName(), "");
    EXPECT_EQ(RefCount("music_battle"), 0);
    // Releasing a bundle that is no longer held logs this error, so its absence shows that
    // StopMusic released the reference once and not twice.
    EXPECT_FALSE(log.Contains(LogLevel::Error, "CResourceMgr Error : music_battle non - existent"));
}

TEST_F(AudioMgrTest, MusicCallsWithoutCurrentMusicAndAMissingMusicClip) {
    // With no music chosen yet, these three calls must do nothing, and ResumeMusic in particular
    // must not start the player.
    mgr->StopMusic();
    mgr->PauseMusic();
    mgr->ResumeMusic();
    EXPECT_FALSE(mgr->BGMusicPlayer()->IsPlaying());

    mgr->PlayMusic("silent", true);  // a bundle without that clip: the player starts silently
    EXPECT_EQ(mgr->CurBGMusicName(), "silent");
    EXPECT_FALSE(mgr->BGMusicPlayer()->IsPlaying());
    // The bundle was loaded although the clip is missing, so the reference is held and StopMusic
    // still has to give it back.
    EXPECT_EQ(RefCount("music_silent"), 1);
    mgr->StopMusic();
    EXPECT_EQ(mgr->CurBGMusicName(), "");
    EXPECT_EQ(RefCount("music_silent"), 0);

    LogCapture log;
    mgr->PlayMusic("theme", true);
    mgr->StopMusic();
    // StopMusic already released the only reference, so this call finds nothing to release and
    // logs the error.
    CResourceMgr::Instance().UnloadAssetBundle("music_theme");  // a release too many
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CResourceMgr Error : music_theme non - existent"));
}

TEST_F(AudioMgrTest, SevenQuickPlaysOfOneNameStartSix) {
    // No frame runs between the calls, so none of the sounds can finish and the seventh meets the
    // limit of six per name.
    for (int i = 0; i < 7; ++i) mgr->PlaySound("click", false, false);
    EXPECT_EQ(mgr->AudioList().size(), 6u);
    EXPECT_EQ(mgr->SoundCount("click"), 6);
    EXPECT_EQ(Playing().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        AudioSource* s = SoundSource(i);
        EXPECT_TRUE(s->IsPlaying());
        EXPECT_EQ(s->Object().Name(), "click");
        EXPECT_EQ(s->SpatialBlend(), 0.0f);
        // The counter starts at 0 and is raised before it is used, so the ids run from 1 to 6.
        EXPECT_EQ(mgr->AudioList()[i]->id(), static_cast<int>(i) + 1);
    }
    // Stopping the source alone does not free the place: the manager notices during the next
    // frame, and only then does the count fall from 6 to 5.
    SoundSource(0)->Stop();  // one finishes
    Step();
    EXPECT_EQ(mgr->SoundCount("click"), 5);
    mgr->PlaySound("click", false, false);
    EXPECT_EQ(mgr->SoundCount("click"), 6);

    Step(12);  // 0.2 s: every click has ended and gone back to the pool
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_EQ(mgr->SoundCount("click"), 0);
    EXPECT_TRUE(Playing().empty());
    // Seven sounds were started but no more than six were out at a time, so six objects are
    // enough.
    EXPECT_EQ(SceneObject::Find("Pools/soundObject")->ChildCount(), 6u);
}

TEST_F(AudioMgrTest, ForcedPlays) {
    // The second argument forces the play and the third makes it loop. Looping clicks never end by
    // themselves, so they fill the name limit for as long as the test needs.
    for (int i = 0; i < 6; ++i) mgr->PlaySound("click", false, true);
    mgr->PlaySound("boom", false, false);
    mgr->PlaySound("click", true, false);  // at its limit: refused, nothing stops
    // Six clicks and one boom are still there: the name limit is checked before a forced play
    // stops the other sounds.
    EXPECT_EQ(mgr->AudioList().size(), 7u);

    mgr->PlaySound("broken", true, false);  // a clip that does not decode: all stop, nothing plays
    // Here the name is below its limit, so the others are stopped before the clip turns out to be
    // unusable. The counts of both names must end at 0.
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_EQ(mgr->SoundCount("click"), 0);
    EXPECT_EQ(mgr->SoundCount("broken"), 0);
    EXPECT_TRUE(Playing().empty());

    mgr->PlaySound("boom", false, true);
    mgr->PlaySound("click", true, false);  // a forced play that starts stops the looping boom
    ASSERT_EQ(mgr->AudioList().size(), 1u);
    EXPECT_EQ(SoundSource(0)->Clip()->name, "click");
}

TEST_F(AudioMgrTest, TheTotalLimitAllowsOneMoreThanItsValueForEachList) {
    CAudioMgrTestAccess::SetTotalMax(*mgr, 2);
    // The first three plays find 0, 1 and 2 sounds in the list and pass. The fourth finds 3, which
    // is above 2, and is refused.
    for (const char* name : {"click", "boom", "click", "boom"}) mgr->PlaySound(name, false, false);
    EXPECT_EQ(mgr->AudioList().size(), 3u);
    for (int i = 0; i < 4; ++i) mgr->PlaySound3D("boom", Vec3(0), 1, 10, false, false);
    EXPECT_EQ(mgr->Audio3DList().size(), 3u);  // the 3D list has its own count; the name limit is shared
    // One flat boom and three 3D booms add up to 4, still below the limit of six, so it was the
    // total limit that refused the rest.
    EXPECT_EQ(mgr->SoundCount("boom"), 4);
}

TEST_F(AudioMgrTest, MissingSoundsPlayNothing) {
    LogCapture log;
    for (const char* name : {"broken", "empty"}) {
        mgr->PlaySound(name, false, false);
        mgr->PlaySound3D(name, Vec3(0), 1, 10, false, false);
        // A failed play must not keep a place under its name, or repeated failures would use up
        // the limit and block the sound for good.
        EXPECT_EQ(mgr->SoundCount(name), 0) << name;
    }
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_TRUE(mgr->Audio3DList().empty());
    EXPECT_TRUE(Playing().empty());
}

TEST_F(AudioMgrTest, SoundSwitchSilencesNewSoundsAndRestoresOnlyFlatOnes) {
    mgr->SetSoundSwitch(false);
    // Switched off, the manager still starts the sound at volume 0. It keeps running and takes a
    // place in the name count, so switching on again can make it audible midway.
    mgr->PlaySound("boom", false, true);
    mgr->PlaySound3D("boom", Vec3(0), 1, 10, false, true);
    EXPECT_EQ(SoundSource(0)->Volume(), 0.0f);
    EXPECT_TRUE(SoundSource(0)->IsPlaying());
    EXPECT_EQ(mgr->SoundCount("boom"), 2);
    mgr->SetSoundSwitch(true);
    EXPECT_EQ(SoundSource(0)->Volume(), 1.0f);
    // Switching on again goes through the flat list only, so a 3D sound started in silence stays
    // silent until it ends.
    EXPECT_EQ(SoundSource(0, true)->Volume(), 0.0f);

    mgr->PlayMusic("theme", true);
    mgr->SetMusicSwitch(false);
    EXPECT_EQ(mgr->BGMusicPlayer()->Volume(), 0.0f);
    // The music switch changes the volume and leaves the player running, so the music carries on
    // from where it has got to.
    EXPECT_TRUE(mgr->BGMusicPlayer()->IsPlaying());
    mgr->SetMusicSwitch(true);
    EXPECT_EQ(mgr->BGMusicPlayer()->Volume(), 1.0f);
}

TEST_F(AudioMgrTest, ThreeDSoundsTrackTheirTargetOrStayFixed) {
    Handle<SceneObject> target = SceneObject::Create("enemy");
    target->SetPosition({1, 2, 3});
    mgr->PlaySound3D("boom", target, 2, 20, false, false);
    mgr->PlaySound3D("boom", Vec3(5, 0, 0), 1, 4, false, false);
    AudioSource* tracked = SoundSource(0, true);
    AudioSource* fixed = SoundSource(1, true);
    // The position is already right before any frame has run, so the first samples come from the
    // proper place.
    EXPECT_EQ(tracked->WorldPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(tracked->SpatialBlend(), 1.0f);
    EXPECT_EQ(tracked->RolloffMode(), Platform::AudioRolloff::Custom);
    EXPECT_EQ(tracked->MinDistance(), 2.0f);
    EXPECT_EQ(tracked->MaxDistance(), 20.0f);
    EXPECT_TRUE(mgr->Audio3DList()[0]->is3DAudio());
    EXPECT_EQ(fixed->WorldPosition(), Vec3(5, 0, 0));
    // The sound is 5 units from the origin and its maximum distance is 4.
    EXPECT_FLOAT_EQ(fixed->GainFor(Vec3(0)), 0.0f);  // beyond its maximum distance

    target->SetPosition({4, 4, 4});
    Step();
    EXPECT_EQ(tracked->WorldPosition(), Vec3(4, 4, 4));
    SceneObject::Destroy(target);
    Step();
    EXPECT_EQ(tracked->WorldPosition(), Vec3(4, 4, 4));  // stays where the target was
    // With the two single steps this makes 32 frames, more than the 30 that a boom lasts.
    Step(30);
    EXPECT_TRUE(mgr->Audio3DList().empty());  // and finishes normally
    EXPECT_EQ(mgr->SoundCount("boom"), 0);
}

TEST_F(AudioMgrTest, IdsWrapFrom99999ToZero) {
    // The ids continue from here as 99999, then 0, then 1, so 0 is a valid id once the counter has
    // wrapped.
    CAudioMgrTestAccess::SetCounter(*mgr, 99998);
    for (int i = 0; i < 3; ++i) mgr->PlaySound("click", false, false);
    EXPECT_EQ(mgr->AudioList()[0]->id(), 99999);
    EXPECT_EQ(mgr->AudioList()[1]->id(), 0);
    EXPECT_EQ(mgr->AudioList()[2]->id(), 1);
}

// Mended: scripts may clear the pool; plays are then dropped, and sounds still playing are
// destroyed when they finish instead of lingering.
TEST_F(AudioMgrTest, AClearedSoundPoolDropsPlaysAndDestroysFinishedSounds) {
    // This click has already left the pool when the pool is cleared, so at its end there is no
    // pool to return to.
    mgr->PlaySound("click", false, false);
    CSceneObjectPoolMgr::Instance().ClearSceneObjectPool("soundObject");
    LogCapture log;
    mgr->PlaySound("boom", false, false);
    mgr->PlaySound3D("boom", Vec3(0), 1, 10, false, false);
    // One error comes from the flat play and one from the 3D play.
    EXPECT_EQ(log.Count(LogLevel::Error, "CAudioMgr Error : no sound object for boom"), 2u);
    EXPECT_EQ(mgr->SoundCount("boom"), 0);
    EXPECT_EQ(mgr->AudioList().size(), 1u);
    Step(12);
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_TRUE(Playing().empty());
    // The finished sound was destroyed and did not bring a new pool node into being.
    EXPECT_FALSE(SceneObject::Find("Pools/soundObject"));
}

// Mended: a destroyed sound object counts as finished, under the name it started with.
TEST_F(AudioMgrTest, ADestroyedSoundObjectCountsAsFinished) {
    // Both sounds loop, so they could not finish by themselves and only the destruction can end
    // them.
    mgr->PlaySound("boom", false, true);
    mgr->PlaySound3D("boom", Vec3(0), 1, 10, false, true);
    // Playing returns its own vector of handles, so destroying the objects does not disturb the
    // loop.
    for (auto& obj : Playing()) {
        // The object's name is changed to show that the count is taken off under "boom", the name
        // kept from the start, and not under whatever the object is called at the end.
        obj->SetName("renamed");
        SceneObject::Destroy(obj);
    }
    Step(2);
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_TRUE(mgr->Audio3DList().empty());
    EXPECT_EQ(mgr->SoundCount("boom"), 0);
    EXPECT_EQ(mgr->SoundCount("renamed"), 0);
}

// Mended: a second Init stops the music and every sound and reuses the nodes.
TEST_F(AudioMgrTest, ASecondInitStartsCleanOnTheSameNodes) {
    mgr->PlayMusic("theme", true);
    mgr->PlaySound("boom", false, true);
    mgr->PlaySound3D("boom", Vec3(0), 1, 10, false, true);
    // The handles are taken before the second Init, so the comparison shows that the nodes are the
    // same ones and not new ones of equal name.
    Handle<AudioSource> player = mgr->BGMusicPlayer();
    Handle<SceneObject> root = mgr->SoundRoot();
    mgr->Init();
    EXPECT_EQ(mgr->BGMusicPlayer(), player);
    EXPECT_EQ(mgr->SoundRoot(), root);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(mgr->CurBGMusicName(), "");
    EXPECT_EQ(RefCount("music_theme"), 0);
    EXPECT_TRUE(mgr->AudioList().empty());
    EXPECT_TRUE(mgr->Audio3DList().empty());
    EXPECT_EQ(mgr->SoundCount("boom"), 0);
    EXPECT_TRUE(Playing().empty());
    Handle<SceneObject> node = SceneObject::Find("MgrRoot/CAudioMgr");
    // Only "MusicPlayer" and "SoundPlayer" may be there; a third child would mean that Init had
    // built a node again.
    EXPECT_EQ(node->ChildCount(), 2u);
    EXPECT_EQ(root->ChildCount(), 1u);  // the template only
    mgr->PlaySound("boom", false, false);
    EXPECT_EQ(mgr->AudioList().size(), 1u);
}

// The records go back to their pool (limit 5) and come out reset.
TEST_F(AudioMgrTest, RecordsAreRecycled) {
    mgr->PlaySound("click", false, false);
    // This shared pointer keeps the record alive after the manager drops it, so its reset state
    // can be read.
    std::shared_ptr<CAudioInfo> record = mgr->AudioList()[0];
    Step(12);
    EXPECT_TRUE(record->isRecycle);
    EXPECT_EQ(record->id(), -1);
    EXPECT_FALSE(record->audioSourceCom());
    EXPECT_EQ(CDefaultPool<CAudioInfo>::Instance().count(), 1);
    mgr->PlaySound("click", false, false);
    // The same pointer comes back, so the record was reused and no new one was made.
    EXPECT_EQ(mgr->AudioList()[0], record);
}

TEST_F(AudioMgrTest, PlayedSoundsReachTheMixer) {
    std::vector<int16_t> pcm;
    struct Capture : Platform::AudioOutput {
        std::vector<int16_t>* out;
        void Write(std::span<const int16_t> s) override { out->insert(out->end(), s.begin(), s.end()); }
    };
    auto capture = std::make_unique<Capture>();
    // The audio system takes over the capture object, so the samples go into a vector that the
    // test owns and can still reach.
    capture->out = &pcm;
    Platform::AudioSystem::Current().SetOutput(std::move(capture));
    // Between the distances 2 and 10 the gain falls in a straight line: (10 - 6) / (10 - 2) = 0.5.
    mgr->PlaySound3D("boom", Vec3(0, 0, 6), 2, 10, false, false);  // half-way: gain 0.5
    Step(3);
    // Without samples, back() would be undefined, so the test must stop here.
    ASSERT_FALSE(pcm.empty());
    EXPECT_NEAR(pcm.back(), 4096, 1);  // 8192 at half gain
}

}  // namespace

namespace {

TEST_F(AudioMgrTest, ScriptsReachTheManagerWithEveryPlaySound3DForm) {
    Platform::LuaEnvironmentPtr env = Platform::LuaEnvironment::Create();
    // The three 3D plays pass a scene object, a position and a transform, in the order in which
    // the list is checked below.
    Platform::LuaResult result = env->RunChunk(R"(
        local mgr = CAudioMgr.Instance
        local enemy = SceneObject.Create("enemy")
        enemy.position = Vector3(1, 2, 3)
        mgr:PlaySound3D("boom", enemy, 1, 10, false, false)
        mgr:PlaySound3D("boom", Vector3(5, 0, 0), 2, 20, false, true)
        local ship = SceneObject.Create("ship")
        ship.position = Vector3(-4, 0, 0)
        mgr:PlaySound3D("boom", ship.transform, 1, 10, false, false)
        mgr:PlaySound("click", false, false)
        mgr:PlayMusic("theme", true)
        mgr.musicSwitch = not mgr.musicSwitch
        mgr.soundSwitch = false
    )", "audio_test");
    ASSERT_TRUE(result) << result.Describe();
    ASSERT_EQ(mgr->Audio3DList().size(), 3u);
    EXPECT_EQ(mgr->Audio3DList()[0]->m_TrackTarget, SceneObject::Find("enemy"));
    // The script passed the ship's transform, and the record tracks the object it belongs to.
    EXPECT_EQ(mgr->Audio3DList()[2]->m_TrackTarget, SceneObject::Find("ship"));
    EXPECT_EQ(SoundSource(2, true)->WorldPosition(), Vec3(-4, 0, 0));
    EXPECT_EQ(SoundSource(0, true)->WorldPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(SoundSource(1, true)->WorldPosition(), Vec3(5, 0, 0));
    EXPECT_TRUE(SoundSource(1, true)->Loop());
    EXPECT_EQ(SoundSource(1, true)->MaxDistance(), 20.0f);
    EXPECT_EQ(mgr->AudioList().size(), 1u);
    EXPECT_EQ(mgr->CurBGMusicName(), "theme");
    // The switch starts on, so the script's "not" turned it off, which tests reading as well as
    // writing from Lua.
    EXPECT_FALSE(mgr->musicSwitch());
    EXPECT_FALSE(mgr->soundSwitch());
    // The click was playing before the script cleared soundSwitch, so the switch also mutes flat
    // sounds that have already started.
    EXPECT_EQ(SoundSource(0)->Volume(), 0.0f);

    // A string is none of the accepted kinds of target, so the chunk fails and no sound is added.
    Platform::LuaResult bad = env->RunChunk(R"(CAudioMgr.Instance:PlaySound3D("boom", "here", 1, 2, false, false))", "bad");
    EXPECT_FALSE(bad);
    EXPECT_EQ(mgr->Audio3DList().size(), 3u);
}

}  // namespace
