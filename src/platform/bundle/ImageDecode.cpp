#include "platform/bundle/ImageDecode.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>
#include <utility>

// Static linkage keeps this copy of the decoder private to the bundle library.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
// The largest side of an image asset: a texture phones' GPUs hold. A header claiming more (a few
// bytes of a headerless TGA can claim gigabytes) fails the load before any pixel is allocated.
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

namespace Platform {
namespace {

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Empty data chunks are valid PNG, but the decoder copies them from a buffer it has not made
// yet (a null pointer): a copy without them goes to the decoder instead. Nothing else changes.
// False when a chunk of a PNG before its end chunk claims more bytes than the file holds. The
// decoder reserves a chunk's claimed length before it reads it: a damaged length in a small file
// would have it ask for up to a gigabyte.
bool PngChunksFitTheFile(std::span<const uint8_t> bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return true;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint64_t length = BigEndian32(&bytes[at]);
        if (at + 12 + length > bytes.size()) return false;
        if (std::equal(&bytes[at + 4], &bytes[at + 8], "IEND")) return true;
        at += 12 + length;
    }
    return true;  // no end chunk: the decoder reports the image as incomplete
}

// Where a JPEG's segments start, after its start marker (which the decoder takes after any
// number of fill bytes); 0 when the bytes are no JPEG.
size_t JpegDataStart(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != 0xff) return 0;
    size_t p = 1;
    while (p < bytes.size() && bytes[p] == 0xff) ++p;
    return p < bytes.size() && bytes[p] == 0xd8 ? p + 1 : 0;
}

// False when a Huffman table of a JPEG counts more than 256 codes: the decoder lays each table
// out in room for 256 codes before it checks anything, and writes past it for such a table. The
// walk is the decoder's: segments by their lengths, fill and stray bytes between them skipped,
// the entropy-coded data after a scan header skipped to the next marker, zeros past the end.
bool JpegHuffmanTablesFit(std::span<const uint8_t> bytes) {
    const size_t start = JpegDataStart(bytes);
    if (start == 0) return true;
    const auto at = [&bytes](size_t i) -> size_t { return i < bytes.size() ? bytes[i] : 0; };
    const auto isMarker = [](size_t byte) { return byte != 0 && !(byte >= 0xd0 && byte <= 0xd7); };
    size_t p = start;
    while (p < bytes.size()) {
        if (bytes[p] != 0xff) {
            ++p;
            continue;
        }
        while (p < bytes.size() && bytes[p] == 0xff) ++p;
        const size_t marker = at(p++);
        if (marker == 0xd9) break;  // end of image
        if (!isMarker(marker) || marker == 0x01 || marker == 0xd8) continue;  // no length follows
        const size_t length = at(p) << 8 | at(p + 1);
        if (marker == 0xc4) {
            for (size_t table = p + 2, left = length - std::min<size_t>(length, 2); left > 0;) {
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) codes += at(table + i);
                if (codes > 256) return false;
                left -= std::min(left, 17 + codes);
                table += 17 + codes;
            }
        }
        p += length;
        if (marker == 0xda)
            while (p + 1 < bytes.size() && !(bytes[p] == 0xff && isMarker(bytes[p + 1]))) ++p;
    }
    return true;
}

// False when the image's header claims more pixels than its bytes can describe in its format
// at the format's densest: deflate's 1,032:1 at one bit a pixel (PNG), one-bit block codes of a
// progressive scan (JPEG, 4,096 a byte with room to spare), one bit a pixel (BMP), runs of 128
// pixels in two bytes (TGA). The decoder would make and fill every claimed pixel from bytes that
// are not there: a hundred bytes of TGA claim 15 million pixels and a second of decoding.
bool PixelsFitTheFile(std::span<const uint8_t> bytes) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) return true;
    const auto startsWith = [&bytes](std::initializer_list<uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    const double pixelsPerByte = startsWith({0x89, 'P', 'N', 'G'}) ? 1032.0 * 8
                                 : JpegDataStart(bytes) != 0       ? 4096.0
                                 : startsWith({'B', 'M'})          ? 8.0
                                                                   : 64.0;
    return double(width) * double(height) <= double(bytes.size()) * pixelsPerByte;
}

std::optional<std::vector<uint8_t>> WithoutEmptyPngDataChunks(std::span<const uint8_t> bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return std::nullopt;
    std::vector<std::pair<size_t, size_t>> keep;  // byte ranges
    bool dropped = false;
    size_t at = 8, from = 0;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = BigEndian32(&bytes[at]);
        if (at + 12 + length > bytes.size()) break;  // truncated: the decoder reports it
        if (length == 0 && std::equal(&bytes[at + 4], &bytes[at + 8], "IDAT")) {
            keep.emplace_back(from, at);
            from = at + 12;
            dropped = true;
        }
        at += 12 + length;
    }
    if (!dropped) return std::nullopt;
    keep.emplace_back(from, bytes.size());
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (auto [begin, end] : keep) out.insert(out.end(), bytes.begin() + begin, bytes.begin() + end);
    return out;
}

ImageDecodeResult Fail(std::string why) {
    ImageDecodeResult result;
    result.error = "damaged image (" + std::move(why) + ")";
    return result;
}

}  // namespace

ImageDecodeResult DecodeImage(std::span<const uint8_t> bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail("larger than 2 GiB");
    if (bytes.empty()) return Fail("no bytes");
    if (!PngChunksFitTheFile(bytes)) return Fail("a PNG chunk runs past the end of the file");
    if (!JpegHuffmanTablesFit(bytes)) return Fail("a JPEG Huffman table holds more than 256 codes");
    if (!PixelsFitTheFile(bytes)) return Fail("its header claims more pixels than the file holds");
    const auto cleaned = WithoutEmptyPngDataChunks(bytes);
    const std::span<const uint8_t> input = cleaned ? std::span<const uint8_t>(*cleaned) : bytes;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(input.data(), static_cast<int>(input.size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        return Fail(why && *why ? why : "not a decodable image");
    }
    ImageDecodeResult result;
    result.width = width;
    result.height = height;
    result.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return result;
}

}  // namespace Platform
