// Background music and pooled, limited sound playback for the scripts.
//
// Music "X" is the clip "X" of bundle "music_X", sound "X" the clip "X" of bundle "sound_X".
// Every play adds one reference to its bundle; music bundles are released when the music is
// replaced or stopped, sound bundles never. Sounds play on objects of the scene-object pool
// "soundObject" under "SoundPlayer"; the per-frame step returns finished ones to the pool.
// A play is refused only when a count is already above its limit: up to 1000 flat and 1000 3D
// sounds, and up to 6 instances of one name (counted flat and 3D together).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/CAudioInfo.h"
#include "core/CMgrBase.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Math.h"

namespace Framework {

class CAudioMgr final : public CMgrBase {
public:
    static Platform::Handle<CAudioMgr> m_Instance;
    // The manager on node "CAudioMgr" under "MgrRoot", created (not initialised) on first use.
    static CAudioMgr& Instance() { return NodeInstance<CAudioMgr>(m_Instance, "CAudioMgr"); }

    // Builds the lists, the players and the sound pool. Run again, it stops the music, destroys
    // every sound and reuses the nodes it built the first time.
    void Init();

    bool musicSwitch() const { return m_MusicSwitch; }
    void SetMusicSwitch(bool on);
    bool soundSwitch() const { return m_SoundSwitch; }
    void SetSoundSwitch(bool on);

    void PlayMusic(const std::string& name, bool isLoop);
    void StopMusic();
    void PauseMusic();
    void ResumeMusic();

    void PlaySound(const std::string& name, bool isForce, bool isLoop);
    // A sound that follows trackTarget.
    void PlaySound3D(const std::string& name, const Platform::Handle<Platform::SceneObject>& trackTarget,
                     float minDistance, float maxDistance, bool isForce, bool isLoop);
    // A sound fixed at targetPos.
    void PlaySound3D(const std::string& name, const Platform::Vec3& targetPos, float minDistance,
                     float maxDistance, bool isForce, bool isLoop);

    // Read-only views for tests and tools.
    const std::vector<std::shared_ptr<CAudioInfo>>& AudioList() const { return m_AudioList; }
    const std::vector<std::shared_ptr<CAudioInfo>>& Audio3DList() const { return m_Audio3DList; }
    int32_t SoundCount(const std::string& name) const;
    const std::string& CurBGMusicName() const { return m_CurBGMusicName; }
    const Platform::Handle<Platform::AudioSource>& BGMusicPlayer() const { return m_BGMusicPlayer; }
    const Platform::Handle<Platform::SceneObject>& SoundRoot() const { return m_SoundRoot; }
    int32_t Counter() const { return m_Counter; }

protected:
    void OnUpdate() override;

private:
    friend class CAudioMgrTestAccess;

    void InitMusicPlayer();
    void InitSoundPlayer();
    int32_t NewUniqueId();
    void SetAllSoundVolume(float v);
    void DestroyAllSounds();

    // Steps 1 to 5 of a play shared by the three forms; null when the play is dropped.
    Platform::AudioSource* StartSound(const std::string& name, bool is3D, bool isForce, bool isLoop);
    // StartSound for a 3D sound with the custom roll-off between the two distances.
    Platform::AudioSource* Start3DSound(const std::string& name, float minDistance, float maxDistance, bool isForce,
                                        bool isLoop);
    void Reclaim(std::vector<std::shared_ptr<CAudioInfo>>& list);
    void ReturnSoundObject(const Platform::Handle<Platform::SceneObject>& obj);
    void ReleaseMusic();

    std::vector<std::shared_ptr<CAudioInfo>> m_AudioList;
    std::vector<std::shared_ptr<CAudioInfo>> m_Audio3DList;
    std::unordered_map<std::string, int32_t> m_SoundsMap;
    Platform::Handle<Platform::AudioSource> m_BGMusicPlayer;
    std::string m_CurBGMusicName;
    Platform::Handle<Platform::SceneObject> m_SoundRoot;
    float m_MusicInitVolume = 1.0f;
    float m_MusicVolume = 1.0f;
    float m_SoundInitVolume = 1.0f;
    float m_SoundVolume = 1.0f;
    bool m_MusicSwitch = true;
    bool m_SoundSwitch = true;
    int32_t m_Counter = 0;
    int32_t m_SameSoundMaxCount = 5;
    int32_t m_TotalSoundMaxCount = 999;
    bool m_IsInit = false;
};

}  // namespace Framework
