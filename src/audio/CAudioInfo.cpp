/*
 * Fills a pooled sound record when a play starts, moves its source after the target while it
 * plays, and blanks it when it goes back to the pool.
 */
#include "audio/CAudioInfo.h"

#include "core/CDefaultPool.h"

namespace Framework {

std::shared_ptr<CAudioInfo> CAudioInfo::Allocate(int32_t id, const Platform::Handle<Platform::AudioSource>& audio,
                                                 bool bIs3DAudio, const Platform::Handle<Platform::SceneObject>& target,
                                                 std::string soundName) {
    // The record may be a reused one, so all five fields are written here.
    std::shared_ptr<CAudioInfo> info = CDefaultPool<CAudioInfo>::Instance().Allocate();
    info->m_Id = id;
    info->m_AudioSourceCom = audio;
    info->m_Is3DAudio = bIs3DAudio;
    info->m_TrackTarget = target;
    info->m_SoundName = std::move(soundName);
    return info;
}

void CAudioInfo::UpdatePos() {
    Platform::SceneObject* target = m_TrackTarget.Get();
    Platform::AudioSource* source = m_AudioSourceCom.Get();
    if (target && source) source->Object().SetPosition(target->Position());
}

// CDefaultPool runs this before it checks its limit, so a record the full cache turns away is
// blanked too.
void CAudioInfo::OnRecycle() {
    m_Id = -1;
    m_AudioSourceCom = nullptr;
    m_Is3DAudio = false;
    m_TrackTarget = nullptr;
    m_SoundName.clear();
}

}  // namespace Framework
