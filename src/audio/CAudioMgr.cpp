/*
 * Plays one music track at a time and many pooled sounds beside it. A sound goes through
 * StartSound, which checks the limits, loads the clip and sets up a pooled object; the PlaySound
 * forms then start it, file a record in the flat or the 3D list and raise the count of its name.
 * OnUpdate looks through both lists, and Reclaim undoes those steps for sounds that have stopped.
 * The lists and m_SoundsMap must change together, since the limits are judged from them. Init has
 * to run first: before it there is no music player or sound root.
 */
#include "audio/CAudioMgr.h"

#include "core/CAppConst.h"
#include "core/CDefaultPool.h"
#include "core/CSceneObjectPoolMgr.h"
#include "platform/loop/Log.h"
#include "resources/CResourceMgr.h"

namespace Framework {
namespace {

const std::string kSoundPool = "soundObject";
constexpr int32_t kMaxSoundId = 99999;

using Platform::AudioSource;
using Platform::Handle;
using Platform::SceneObject;

// The child of parent named name, made when there is none.
Handle<SceneObject> ChildNode(SceneObject& parent, const std::string& name) {
    // Reusing a node of that name is what lets Init run again without building a second player or
    // root.
    if (Handle<SceneObject> found = parent.FindChild(name)) return found;
    Handle<SceneObject> node = SceneObject::Create(name);
    node->SetParent(parent.Self());
    return node;
}

AudioSource& SourceOn(SceneObject& obj) {
    if (auto* source = obj.FindComponent<AudioSource>()) return *source;
    return *obj.AddComponent<AudioSource>();
}

}  // namespace

Handle<CAudioMgr> CAudioMgr::m_Instance;

void CAudioMgr::Init() {
    // This must come before the lists are cleared: the records are the only way back to the
    // playing objects, and the music name the only way back to its bundle.
    if (m_IsInit) {
        StopMusic();
        DestroyAllSounds();
    }
    m_AudioList.clear();
    m_Audio3DList.clear();
    m_SoundsMap.clear();
    InitMusicPlayer();
    InitSoundPlayer();
    m_Counter = 0;
    m_MusicVolume = m_MusicInitVolume;
    m_SoundVolume = m_SoundInitVolume;
    m_IsInit = true;
}

void CAudioMgr::InitMusicPlayer() {
    Handle<SceneObject> player = ChildNode(Object(), "MusicPlayer");
    m_BGMusicPlayer = &SourceOn(*player);
}

void CAudioMgr::InitSoundPlayer() {
    m_SoundRoot = ChildNode(Object(), "SoundPlayer");
    Handle<SceneObject> soundTemplate = m_SoundRoot->FindChild("soundObjectPrefab");
    if (!soundTemplate) {
        soundTemplate = SceneObject::Create("soundObjectPrefab");
        soundTemplate->SetParent(m_SoundRoot);
        soundTemplate->AddComponent<AudioSource>();
        soundTemplate->SetSwitchedOn(false);
    }
    CSceneObjectPoolMgr& pools = CSceneObjectPoolMgr::Instance();
    if (!pools.CheckIsExistPool(kSoundPool)) pools.CreateSceneObjectPool(soundTemplate, kSoundPool, 10, 1);
}

int32_t CAudioMgr::NewUniqueId() {
    // The counter starts at 0, so ids run 1, 2 and so on to 99999, then 0 and 1 again. An id is
    // unique only within 100000 consecutive plays.
    int32_t next = m_Counter + 1;
    if (next > kMaxSoundId) next = 0;
    m_Counter = next;
    return next;
}

int32_t CAudioMgr::SoundCount(const std::string& name) const {
    auto it = m_SoundsMap.find(name);
    return it == m_SoundsMap.end() ? 0 : it->second;
}

void CAudioMgr::SetMusicSwitch(bool on) {
    // Switching off mutes the player and does not stop it: the track runs on at volume 0, and a
    // track started meanwhile is silent too, because PlayMusic applies m_MusicVolume.
    m_MusicSwitch = on;
    m_MusicVolume = on ? m_MusicInitVolume : 0.0f;
    if (AudioSource* player = m_BGMusicPlayer.Get()) player->SetVolume(m_MusicVolume);
}

void CAudioMgr::SetSoundSwitch(bool on) {
    m_SoundSwitch = on;
    m_SoundVolume = on ? m_SoundInitVolume : 0.0f;
    SetAllSoundVolume(m_SoundVolume);
}

void CAudioMgr::SetAllSoundVolume(float v) {
    for (auto& info : m_AudioList)
        if (AudioSource* source = info->m_AudioSourceCom.Get()) source->SetVolume(v);
}

// ---- music ----

void CAudioMgr::ReleaseMusic() {
    if (m_CurBGMusicName.empty()) return;
    CResourceMgr::Instance().UnloadAssetBundle(CAppConst::RES_MUSIC_PREFIX + m_CurBGMusicName);
    m_CurBGMusicName.clear();
}

void CAudioMgr::PlayMusic(const std::string& name, bool isLoop) {
    // Asking for the current track again neither restarts it nor takes a second bundle reference,
    // and a paused one stays paused. After StopMusic the name is empty, so the same track starts
    // afresh.
    if (name == m_CurBGMusicName) return;
    AudioSource* player = m_BGMusicPlayer.Get();
    if (!player) {
        Platform::Log::Error("CAudioMgr Error : not init");
        return;
    }
    if (!m_CurBGMusicName.empty()) {
        // The player lets go of the old clip before its bundle is released. ReleaseMusic builds
        // the bundle name from m_CurBGMusicName, so the new name may be stored only after this.
        player->SetClip(nullptr);
        ReleaseMusic();
    }
    Platform::AudioClipPtr clip = CResourceMgr::Instance().LoadAudio(CAppConst::RES_MUSIC_PREFIX + name, name);
    player->SetClip(std::move(clip));
    player->SetVolume(m_MusicVolume);
    player->SetLoop(isLoop);
    player->Play();
    m_CurBGMusicName = name;
}

void CAudioMgr::StopMusic() {
    if (AudioSource* player = m_BGMusicPlayer.Get()) player->Stop();
    ReleaseMusic();
}

void CAudioMgr::PauseMusic() {
    if (m_CurBGMusicName.empty()) return;
    if (AudioSource* player = m_BGMusicPlayer.Get()) player->Pause();
}

void CAudioMgr::ResumeMusic() {
    if (m_CurBGMusicName.empty()) return;
    if (AudioSource* player = m_BGMusicPlayer.Get()) player->Resume();
}

// ---- sounds ----

AudioSource* CAudioMgr::StartSound(const std::string& name, bool is3D, bool isForce, bool isLoop) {
    const auto& list = is3D ? m_Audio3DList : m_AudioList;
    // The test runs before the new sound is listed: with a limit of 999, a list of 999 still
    // accepts one more, and a list of 1000 refuses.
    if (static_cast<int64_t>(list.size()) > m_TotalSoundMaxCount) return nullptr;
    if (SoundCount(name) > m_SameSoundMaxCount) return nullptr;
    // Force comes after the limit checks, so a forced play can still be refused and then leaves
    // the others running. Once past them it silences flat and 3D sounds alike, even if the clip
    // then fails to load.
    if (isForce) DestroyAllSounds();

    Platform::AudioClipPtr clip = CResourceMgr::Instance().LoadAudio(CAppConst::RES_SOUND_PREFIX + name, name);
    // Leaving here, before an object is taken from the pool, means there is nothing to give back.
    if (!clip) return nullptr;

    // Scripts can clear the pool; without an object the play is dropped.
    Handle<SceneObject> obj = CSceneObjectPoolMgr::Instance().Allocate(kSoundPool);
    if (!obj || !m_SoundRoot) {
        Platform::Log::Error("CAudioMgr Error : no sound object for " + name);
        if (obj) ReturnSoundObject(obj);
        return nullptr;
    }
    obj->SetName(name);
    obj->SetParent(m_SoundRoot);
    obj->SetSwitchedOn(true);
    AudioSource& source = SourceOn(*obj);
    source.SetClip(std::move(clip));
    source.SetVolume(m_SoundVolume);
    source.SetLoop(isLoop);
    // Volume, loop and blend are set on every play because a pooled source still carries the
    // values of its last use.
    source.SetSpatialBlend(is3D ? 1.0f : 0.0f);
    return &source;
}

void CAudioMgr::PlaySound(const std::string& name, bool isForce, bool isLoop) {
    AudioSource* source = StartSound(name, false, isForce, isLoop);
    if (!source) return;
    source->Play();
    m_AudioList.push_back(CAudioInfo::Allocate(NewUniqueId(), source, false, nullptr, name));
    // The count rises only after StartSound has returned, since a forced play empties m_SoundsMap
    // inside it.
    ++m_SoundsMap[name];
}

AudioSource* CAudioMgr::Start3DSound(const std::string& name, float minDistance, float maxDistance, bool isForce,
                                     bool isLoop) {
    AudioSource* source = StartSound(name, true, isForce, isLoop);
    if (!source) return nullptr;
    source->SetRolloffMode(Platform::AudioRolloff::Custom);
    source->SetMinDistance(minDistance);
    source->SetMaxDistance(maxDistance);
    return source;
}

void CAudioMgr::PlaySound3D(const std::string& name, const Handle<SceneObject>& trackTarget, float minDistance,
                            float maxDistance, bool isForce, bool isLoop) {
    AudioSource* source = Start3DSound(name, minDistance, maxDistance, isForce, isLoop);
    if (!source) return;
    source->Play();
    auto info = CAudioInfo::Allocate(NewUniqueId(), source, true, trackTarget, name);
    // Places the sound at its target at once; otherwise it would be heard from the object's old
    // position until the next OnUpdate.
    info->UpdatePos();
    m_Audio3DList.push_back(std::move(info));
    ++m_SoundsMap[name];
}

void CAudioMgr::PlaySound3D(const std::string& name, const Platform::Vec3& targetPos, float minDistance,
                            float maxDistance, bool isForce, bool isLoop) {
    AudioSource* source = Start3DSound(name, minDistance, maxDistance, isForce, isLoop);
    if (!source) return;
    source->Play();
    source->Object().SetPosition(targetPos);
    // With no target in the record, the position set above is left alone by the per-frame
    // UpdatePos.
    m_Audio3DList.push_back(CAudioInfo::Allocate(NewUniqueId(), source, true, nullptr, name));
    ++m_SoundsMap[name];
}

// Back to the pool; an object the pool can no longer take (the pool was cleared) is destroyed
// so it does not linger under "SoundPlayer".
void CAudioMgr::ReturnSoundObject(const Handle<SceneObject>& obj) {
    if (!obj) return;
    CSceneObjectPoolMgr& pools = CSceneObjectPoolMgr::Instance();
    // A refusal alone is no reason to destroy: a full pool has already destroyed the object
    // itself, and a repeated one is still cached there. Only a pool that is gone leaves the object
    // to this method.
    if (!pools.Recycle(kSoundPool, obj) && !pools.CheckIsExistPool(kSoundPool)) SceneObject::Destroy(obj);
}

void CAudioMgr::Reclaim(std::vector<std::shared_ptr<CAudioInfo>>& list) {
    // Backwards, so removing the current record does not disturb the walk.
    for (size_t i = list.size(); i-- > 0;) {
        std::shared_ptr<CAudioInfo> info = list[i];
        AudioSource* source = info->m_AudioSourceCom.Get();
        if (source && source->IsPlaying()) continue;
        // A destroyed object counts as finished; its count goes by the name it started under.
        int32_t& count = m_SoundsMap[info->m_SoundName];
        // The lookup creates a 0 entry when the name is unknown, for which the decrement gives -1;
        // the clamp brings it back to 0.
        if (--count < 0) count = 0;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (source) ReturnSoundObject(source->ObjectHandle());
        // The record goes back last because recycling clears its state. The local handle keeps it
        // alive after the erase above.
        CDefaultPool<CAudioInfo>::Instance().Recycle(std::move(info));
    }
}

void CAudioMgr::OnUpdate() {
    if (!m_IsInit) return;
    Reclaim(m_AudioList);
    for (auto& info : m_Audio3DList) info->UpdatePos();
    Reclaim(m_Audio3DList);
}

void CAudioMgr::DestroyAllSounds() {
    for (auto* list : {&m_AudioList, &m_Audio3DList}) {
        for (size_t i = list->size(); i-- > 0;) {
            std::shared_ptr<CAudioInfo> info = (*list)[i];
            if (AudioSource* source = info->m_AudioSourceCom.Get()) {
                source->Stop();
                ReturnSoundObject(source->ObjectHandle());
            }
            CDefaultPool<CAudioInfo>::Instance().Recycle(std::move(info));
        }
    }
    // Counts are dropped as a whole, so the loop above does not lower them one by one.
    m_SoundsMap.clear();
    m_AudioList.clear();
    m_Audio3DList.clear();
}

}  // namespace Framework
