// The mixer's output on the default audio device (SDL audio, 48 kHz 16-bit stereo; SDL converts
// if the device wants otherwise). Frames queue what they render; the queue is kept a few frames
// ahead of the device so that a late frame does not click: when it runs dry, a short silence is
// queued first, and when frames run ahead of the device (an unpaced run), what is queued past a
// quarter second is dropped. AudioOutputPair feeds two outputs (the device and --audio-out).
#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioMixer.h"

namespace Platform {

class SpeakerOutput : public AudioOutput {
public:
    // nullptr and a one-line reason when no device opens.
    static std::unique_ptr<SpeakerOutput> Open(std::string& reason);
    ~SpeakerOutput() override;
    SpeakerOutput(const SpeakerOutput&) = delete;
    SpeakerOutput& operator=(const SpeakerOutput&) = delete;

    void Write(std::span<const int16_t> interleaved) override;

private:
    SpeakerOutput() = default;
    unsigned m_Device = 0;
    bool m_Started = false;
};

class AudioOutputPair : public AudioOutput {
public:
    AudioOutputPair(std::unique_ptr<AudioOutput> first, std::unique_ptr<AudioOutput> second)
        : m_First(std::move(first)), m_Second(std::move(second)) {}
    void Write(std::span<const int16_t> interleaved) override {
        if (m_First) m_First->Write(interleaved);
        if (m_Second) m_Second->Write(interleaved);
    }

private:
    std::unique_ptr<AudioOutput> m_First, m_Second;
};

}  // namespace Platform
