// A growing WAV file of 16-bit PCM. The header's sizes are rewritten after every write, so the
// file is playable whenever the process stops, even when it is killed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/AudioMixer.h"

namespace Platform {

class WavWriter : public AudioOutput {
public:
    // Creates (or truncates) the file; throws std::runtime_error when it cannot be written.
    explicit WavWriter(std::string path, int sampleRate = kMixSampleRate, int channels = kMixChannels);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void Write(std::span<const int16_t> interleaved) override;

    const std::string& Path() const { return m_Path; }
    uint64_t FramesWritten() const { return m_DataBytes / (2u * static_cast<unsigned>(m_Channels)); }

private:
    void WriteHeader();

    std::string m_Path;
    std::FILE* m_File = nullptr;
    int m_SampleRate;
    int m_Channels;
    uint32_t m_DataBytes = 0;
    bool m_Full = false;
};

}  // namespace Platform
