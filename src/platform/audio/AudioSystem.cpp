/*
 * Drives audio from a hook in the engine's Audio phase. Each Step first renders the output frames
 * now due, if an output is set, and then advances the tracked sources and drops those that have
 * stopped. Sources enter the list through Play and listeners through OnEnable; both are held as
 * handles, so every use checks that the object still exists. A source's tracked flag mirrors its
 * place in the list and must change together with it.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/SceneObject.h"

namespace Platform {

AudioSystem::AudioSystem(Engine& engine) : m_Engine(engine) {
    m_Hook = engine.AddPhaseHook(FramePhase::Audio, [this] { Step(); });
}

// The hook captures this, so it is removed first. Clearing the flags lets sources that outlive
// this system be tracked again by another one.
AudioSystem::~AudioSystem() {
    m_Engine.RemovePhaseHook(m_Hook);
    for (auto& h : m_Sources)
        if (AudioSource* s = h.Get()) s->m_Playback.tracked = false;
}

AudioSystem& AudioSystem::Current() { return Engine::Current().Service<AudioSystem>(); }

Vec3 AudioSystem::ListenerPosition() const {
    for (auto& h : m_Listeners)
        if (AudioListener* l = h.Get(); l && l->IsActiveAndEnabled()) return l->Object().Position();
    return Vec3(0.0f);
}

Vec3 AudioSystem::ListenerRight() const {
    for (auto& h : m_Listeners)
        if (AudioListener* l = h.Get(); l && l->IsActiveAndEnabled()) return l->Object().Rotation() * Vec3(1, 0, 0);
    return Vec3(1, 0, 0);
}

void AudioSystem::SetOutput(std::unique_ptr<AudioOutput> output) {
    m_Output = std::move(output);
    // Counting starts at the current clock, so a newly set output doesn't receive all the time
    // that passed before it as one block.
    m_FramesRendered = std::llround(m_Engine.Time().unscaledTime * kMixSampleRate);
}

size_t AudioSystem::ActiveSourceCount() const {
    // The list's size would be too high: stopped sources and empty handles stay in it until the
    // next Step.
    return static_cast<size_t>(std::count_if(m_Sources.begin(), m_Sources.end(), [](const Handle<AudioSource>& h) {
        const AudioSource* s = h.Get();
        return s && s->m_Playback.state != AudioSource::State::Stopped;
    }));
}

void AudioSystem::Track(AudioSource& source) {
    if (source.m_Playback.tracked) return;
    source.m_Playback.tracked = true;
    m_Sources.emplace_back(&source);
}

void AudioSystem::AddListener(AudioListener& listener) { m_Listeners.emplace_back(&listener); }

void AudioSystem::RemoveListener(AudioListener& listener) {
    const Handle<AudioListener> h(&listener);
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), h), m_Listeners.end());
}

void AudioSystem::Step() {
    const FrameTime& time = m_Engine.Time();
    if (m_Output) {
        // The frame's audio is what played over the last frame's interval, rendered before
        // the sources move on.
        const int64_t due = std::llround(time.unscaledTime * kMixSampleRate);
        // Rounding the running total rather than each delta keeps the error from adding up. At 144
        // frames per second the totals are 333, 667 and 1000, so the writes are 333, 334 and 333
        // frames long. When nothing is due, nothing is written.
        if (due > m_FramesRendered) {
            m_Playing.clear();
            for (auto& h : m_Sources)
                if (AudioSource* s = h.Get(); s && s->IsPlaying()) m_Playing.push_back(s);
            m_Mixer.Render(m_Playing, ListenerPosition(), ListenerRight(), static_cast<size_t>(due - m_FramesRendered), m_Pcm);
            m_FramesRendered = due;
            m_Output->Write(m_Pcm);
        }
    }
    const double delta = time.unscaledDeltaTime;
    // Advancing and removing happen in one pass. The tracked flag is cleared as the entry goes,
    // since otherwise a later Play would find it set and the source would never be advanced again.
    std::erase_if(m_Sources, [delta](const Handle<AudioSource>& h) {
        AudioSource* s = h.Get();
        if (!s) return true;
        if (s->Advance(delta)) return false;
        s->m_Playback.tracked = false;
        return true;
    });
}

void AudioListener::OnEnable() { AudioSystem::Current().AddListener(*this); }

void AudioListener::OnDisable() {
    // Never create the service here: this also runs while the engine tears the scene down.
    if (auto* system = Engine::Current().FindService<AudioSystem>()) system->RemoveListener(*this);
}

}  // namespace Platform
