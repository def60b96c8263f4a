/*
 * Each Write measures what SDL still has queued, pads with silence when that is too little or
 * empties the queue when it is too much, and then queues the new samples. The device opens paused
 * and the first Write starts it, so playback begins with data waiting.
 */
#include "platform/window/SpeakerOutput.h"

#include <SDL.h>

#include <vector>

namespace Platform {
namespace {

constexpr Uint32 kFrameBytes = sizeof(int16_t) * kMixChannels;
constexpr Uint32 kLeadBytes = kMixSampleRate / 20 * kFrameBytes;  // 50 ms: three frames at 60 a second
constexpr Uint32 kMostBytes = kMixSampleRate / 4 * kFrameBytes;   // 250 ms

}  // namespace

std::unique_ptr<SpeakerOutput> SpeakerOutput::Open(std::string& reason) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = std::string("no audio (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kMixSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        reason = std::string("no audio device (") + SDL_GetError() + ")";
        // No object exists yet whose destructor would balance the successful init, so it is undone
        // here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SpeakerOutput> output(new SpeakerOutput);
    output->m_Device = device;
    return output;
}

SpeakerOutput::~SpeakerOutput() {
    if (m_Device) SDL_CloseAudioDevice(m_Device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

void SpeakerOutput::Write(std::span<const int16_t> interleaved) {
    const Uint32 queued = SDL_GetQueuedAudioSize(m_Device);
    if (queued < kLeadBytes / 3) {
        // The padding is cut to whole frames so that left and right do not swap. At 4 bytes a
        // frame the lead is 9600 bytes, so 1000 queued bytes get 8600 of silence; from 3200 up
        // nothing is added.
        const std::vector<uint8_t> silence(kLeadBytes - queued - (kLeadBytes - queued) % kFrameBytes, 0);
        SDL_QueueAudio(m_Device, silence.data(), Uint32(silence.size()));
    } else if (queued > kMostBytes) {
        SDL_ClearQueuedAudio(m_Device);  // frames ran ahead of the device: keep the latency short
    }
    SDL_QueueAudio(m_Device, interleaved.data(), Uint32(interleaved.size_bytes()));
    if (!m_Started) {
        m_Started = true;
        SDL_PauseAudioDevice(m_Device, 0);
    }
}

}  // namespace Platform
