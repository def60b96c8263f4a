/*
 * Writes 16-bit samples to a WAV file that grows with each call. The constructor writes a header
 * for zero bytes of audio; each Write then appends samples, adds to m_DataBytes and rewrites the
 * header from that count. The header and the appended data share one file position, so each moves
 * to its own place before writing. Once the size limit is reached, m_Full makes later writes do
 * nothing.
 */
#include "platform/audio/WavWriter.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/loop/Log.h"

namespace Platform {
namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are written in host byte order");

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field is 32 bits: stop before it would overflow.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);

// WAV fields are little-endian, so the low byte goes first.
void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

WavWriter::WavWriter(std::string path, int sampleRate, int channels)
    : m_Path(std::move(path)), m_SampleRate(sampleRate), m_Channels(channels) {
    m_File = std::fopen(m_Path.c_str(), "wb");
    if (!m_File) throw std::runtime_error("cannot write audio file " + m_Path);
    WriteHeader();
    std::fflush(m_File);
}

WavWriter::~WavWriter() {
    if (m_File) std::fclose(m_File);
}

void WavWriter::WriteHeader() {
    unsigned char h[kHeaderBytes];
    const uint16_t blockAlign = static_cast<uint16_t>(m_Channels * 2);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 960 bytes of samples give 36 + 960 =
    // 996.
    Put32(h + 4, kHeaderBytes - 8 + m_DataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);  // PCM format chunk size
    Put16(h + 20, 1);   // PCM
    Put16(h + 22, static_cast<uint16_t>(m_Channels));
    Put32(h + 24, static_cast<uint32_t>(m_SampleRate));
    // Bytes per second: 48000 Hz stereo gives 48000 * 4 = 192000.
    Put32(h + 28, static_cast<uint32_t>(m_SampleRate) * blockAlign);
    Put16(h + 32, blockAlign);
    Put16(h + 34, 16);  // bits per sample
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, m_DataBytes);
    std::fseek(m_File, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, m_File);
}

void WavWriter::Write(std::span<const int16_t> interleaved) {
    if (m_Full || interleaved.empty()) return;
    uint64_t bytes = interleaved.size_bytes();
    // The sum is taken in 64 bits, so it can't wrap before the comparison.
    if (m_DataBytes + bytes > kMaxDataBytes) {
        const uint32_t block = static_cast<uint32_t>(m_Channels * 2);
        // Rounds down to whole frames so that the file doesn't end between channels: with 10 bytes
        // left and 4-byte stereo frames, 8 are written.
        bytes = (kMaxDataBytes - m_DataBytes) / block * block;
        m_Full = true;
        Log::Warning("audio file is full, later audio is dropped: " + m_Path);
    }
    // WriteHeader leaves the position just behind the header, where writing would overwrite the
    // first samples.
    std::fseek(m_File, 0, SEEK_END);
    const size_t written = std::fwrite(interleaved.data(), 1, static_cast<size_t>(bytes), m_File);
    if (written != bytes) throw std::runtime_error("cannot write audio file " + m_Path);
    // The count grows only after the whole block was accepted, so the header never claims samples
    // whose write failed.
    m_DataBytes += static_cast<uint32_t>(bytes);
    WriteHeader();
    std::fflush(m_File);
}

}  // namespace Platform
