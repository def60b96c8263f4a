#include "platform/bundle/AudioDecode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Only the callback data source of ours is used: the header's stdio ones stay out.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace Platform {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

AudioDecodeResult Fail(std::string error) { return {nullptr, std::move(error)}; }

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

namespace {

constexpr int kFramesPerRead = 4096;

// The byte span as the decoder's data source. The decoder is given no seek: it then reads the
// stream in order, link after link, which is all a whole-clip decode needs, and it skips its
// seekable open, which scans every link up front, leaks when a later link's headers are damaged
// and can leave the decoder at a later link, dropping the ones before it.
struct SpanSource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

size_t SpanRead(void* out, size_t size, size_t count, void* source) {
    auto& s = *static_cast<SpanSource*>(source);
    if (size == 0) return 0;
    const size_t items = std::min(count, (s.bytes.size() - s.at) / size);
    if (items == 0) return 0;
    std::memcpy(out, s.bytes.data() + s.at, items * size);
    s.at += items * size;
    return items;
}

struct OggFileCloser {
    void operator()(OggVorbis_File* file) const { ov_clear(file); }
};

// The granule position of the last page: the length in frames the stream claims (its last
// link's, when streams are chained). A hint for sizing only, read without checking the page.
uint64_t ClaimedFrames(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kPage[] = {'O', 'g', 'g', 'S'};
    const auto last = std::find_end(bytes.begin(), bytes.end(), std::begin(kPage), std::end(kPage));
    if (bytes.end() - last < 14) return 0;
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | last[6 + i];
    return granule;
}

}  // namespace

AudioDecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name, size_t maxSamples) {
    SpanSource source{bytes};
    OggVorbis_File file;
    // The decoder frees what it made when opening fails; after a success ov_clear does.
    if (ov_open_callbacks(&source, &file, nullptr, 0, {SpanRead, nullptr, nullptr, nullptr}) < 0)
        return Fail("not a readable Ogg Vorbis stream");
    std::unique_ptr<OggVorbis_File, OggFileCloser> guard(&file);
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT32_MAX) return Fail("bad stream header");
    const int channels = info->channels;
    const long rate = info->rate;

    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = static_cast<int>(rate);
    clip->channels = channels;
    // The claimed length sizes the buffer once when it is within bounds (an ordinary file's claim
    // is exact); the decoded length is what counts.
    const uint64_t claimed = ClaimedFrames(bytes);
    if (claimed > 0 && claimed <= maxSamples / static_cast<size_t>(channels))
        clip->samples.reserve(static_cast<size_t>(claimed) * static_cast<size_t>(channels));
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long frames = ov_read_float(&file, &pcm, kFramesPerRead, &link);
        if (frames == 0) break;
        if (frames == OV_HOLE) continue;  // a damaged or missing page: decoding goes on after it
        if (frames < 0) return Fail("damaged Ogg Vorbis stream");
        // Chained streams decode as one clip when every link has the first one's format.
        info = ov_info(&file, -1);
        if (!info || info->channels != channels || info->rate != rate) return Fail("chained streams of differing formats");
        const size_t at = clip->samples.size();
        const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        if (count > maxSamples - at) return Fail("stream too long");
        clip->samples.resize(at + count);
        float* out = clip->samples.data() + at;
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) *out++ = pcm[c][f];
    }
    if (clip->samples.empty()) return Fail("no audio in stream");
    if (clip->samples.capacity() > clip->samples.size() + clip->samples.size() / 4) clip->samples.shrink_to_fit();
    return {std::move(clip), {}};
}

AudioDecodeResult DecodeAudio(std::span<const uint8_t> bytes, std::string name) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return DecodeOgg(bytes, std::move(name));
    return DecodeWav(bytes, std::move(name));
}

}  // namespace Platform
