#include "platform/bundle/AudioDecode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// The decoder's implementation lives in this file only.
#include <stb_vorbis.h>
// stb_vorbis leaves one-letter macros behind.
#undef L
#undef C
#undef R

namespace Platform {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

AudioDecodeResult Fail(std::string error) { return {nullptr, std::move(error)}; }

// The most memory an Ogg Vorbis stream's decoder is given (its setup and working buffers).
constexpr size_t kMaxVorbisArena = 16 * 1024 * 1024;

uint32_t LittleEndian32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// When the decoder cannot allocate a stream's comment list it still walks the list it does not
// have, through a null pointer. A comment count the file cannot hold (a comment takes 4 bytes at
// least) or whose list could not fit the decoder's memory is refused before the decoder sees it,
// and so is a comment of the one length the decoder mishandles.
bool CommentCountIsPlausible(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kCommentHeader[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto header = std::search(bytes.begin(), bytes.end(), std::begin(kCommentHeader), std::end(kCommentHeader));
    if (header == bytes.end()) return true;  // no comment header: the decoder refuses the stream
    size_t at = static_cast<size_t>(header - bytes.begin()) + sizeof kCommentHeader;
    if (at + 4 > bytes.size()) return true;
    const uint64_t vendor = LittleEndian32(&bytes[at]);
    at += 4;
    if (vendor > bytes.size() - at || bytes.size() - at - vendor < 4) return true;
    const uint64_t count = LittleEndian32(&bytes[at + vendor]);
    if (count * 4 > bytes.size() || vendor + count * sizeof(char*) > kMaxVorbisArena / 2) return false;
    // A comment longer than the whole file overflows the decoder's size arithmetic, and it then
    // writes past what it allocated. The walk reads the comments that lie on the header's own
    // page; one that goes on to a later page (a long comment) ends it.
    static constexpr uint8_t kPage[] = {'O', 'g', 'g', 'S'};
    const auto pageStart = std::find_end(bytes.begin(), header, std::begin(kPage), std::end(kPage));
    size_t pageEnd = bytes.size();
    if (pageStart != header) {
        const size_t start = static_cast<size_t>(pageStart - bytes.begin());
        if (start + 27 > bytes.size() || start + 27 + bytes[start + 26] > bytes.size()) return true;
        size_t body = 0;
        for (size_t k = 0; k < bytes[start + 26]; ++k) body += bytes[start + 27 + k];
        pageEnd = std::min(bytes.size(), start + 27 + bytes[start + 26] + body);
    }
    at += vendor + 4;
    for (uint64_t i = 0; i < count && at + 4 <= pageEnd; ++i) {
        const uint64_t length = LittleEndian32(&bytes[at]);
        if (length >= bytes.size()) return false;
        if (length > pageEnd - at - 4) break;
        at += 4 + length;
    }
    return true;
}

float SampleAt(const uint8_t* p, uint16_t format, int bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return static_cast<float>(d);
    }
    switch (bits) {
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;  // 8-bit PCM is unsigned
        case 16: return static_cast<int16_t>(U16(p)) / 32768.0f;
        case 24: {
            int32_t v = int32_t(p[0]) | (int32_t(p[1]) << 8) | (int32_t(p[2]) << 16);
            if (v & 0x800000) v -= 0x1000000;
            return v / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
    }
}

}  // namespace

AudioDecodeResult DecodeWav(std::span<const uint8_t> bytes, std::string name) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail("not a RIFF WAVE file");
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint32_t chunkSize = U32(chunk + 4);
        const size_t body = at + 8;
        if (chunkSize > size - body) return Fail("truncated chunk");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16) return Fail("short format chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                if (chunkSize < 40) return Fail("short extensible format chunk");
                format = U16(chunk + 8 + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = chunkSize;
        }
        at = body + chunkSize + (chunkSize & 1u);  // chunks are padded to even sizes
    }
    if (!haveFormat) return Fail("no format chunk");
    if (!samples) return Fail("no data chunk");
    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt) return Fail("unsupported sample format");
    if (channels == 0 || rate == 0 || blockAlign != channels * (bits / 8)) return Fail("inconsistent format");

    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = static_cast<int>(rate);
    clip->channels = channels;
    const size_t frames = sampleBytes / blockAlign;
    const int step = bits / 8;
    clip->samples.resize(frames * channels);
    const uint8_t* p = samples;
    for (size_t i = 0; i < clip->samples.size(); ++i, p += step) clip->samples[i] = SampleAt(p, format, bits);
    return {std::move(clip), {}};
}

AudioDecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail("file too large");
    if (!CommentCountIsPlausible(bytes)) return Fail("damaged comment header");
    // The decoder works in memory we hand it: some of its failures on a damaged stream leave its
    // own allocations unfreed. The first size fits ordinary streams; more is given while it asks.
    std::vector<char> arena;
    stb_vorbis* vorbis = nullptr;
    int error = VORBIS_outofmem;
    for (size_t size = 1024 * 1024; !vorbis && error == VORBIS_outofmem && size <= kMaxVorbisArena; size *= 4) {
        arena.assign(size, 0);
        const stb_vorbis_alloc alloc{arena.data(), static_cast<int>(arena.size())};
        error = 0;
        vorbis = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, &alloc);
    }
    if (!vorbis) return Fail("not a readable Ogg Vorbis stream");
    std::unique_ptr<stb_vorbis, void (*)(stb_vorbis*)> guard(vorbis, stb_vorbis_close);
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (info.channels <= 0 || info.sample_rate == 0) return Fail("bad stream header");
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = static_cast<int>(info.sample_rate);
    clip->channels = info.channels;
    std::vector<float> buffer(4096 * static_cast<size_t>(info.channels));
    for (;;) {
        const int frames = stb_vorbis_get_samples_float_interleaved(vorbis, info.channels, buffer.data(),
                                                                    static_cast<int>(buffer.size()));
        if (frames <= 0) break;
        clip->samples.insert(clip->samples.end(), buffer.begin(), buffer.begin() + frames * info.channels);
    }
    if (clip->samples.empty()) return Fail("no audio in stream");
    return {std::move(clip), {}};
}

AudioDecodeResult DecodeAudio(std::span<const uint8_t> bytes, std::string name) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return DecodeOgg(bytes, std::move(name));
    return DecodeWav(bytes, std::move(name));
}

}  // namespace Platform
