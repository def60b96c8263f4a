/*
 * Makes and applies zstd patches, in which the new file is compressed with the old one as a
 * reference prefix, and handles plain frames without a reference. Create and Apply derive the
 * window from the same two sizes through WindowLog, so Apply needs the identical old bytes and the
 * new file's exact size. Apply and DecompressPlain each set up a decoder and share Decode, which
 * streams to the sink. Compression throws CodecError; decompression returns false and fills error.
 */
#include "platform/codec/Patch.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace Platform::Patch {
namespace {

// Also the most bytes a sink receives in one call.
constexpr size_t kChunk = 256 * 1024;
// 1 GiB windows at most: what a 64-bit decoder may be asked for by any patch we write.
constexpr int kMaxWindowLog = 30;
constexpr int kMinWindowLog = 10;  // zstd's smallest

struct FreeCCtx {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// zstd returns sizes and error codes in the same size_t, so every result passes through here
// before it is used as a size. On success error is left as it was.
bool Failed(size_t code, const char* what, std::string& error) {
    if (!ZSTD_isError(code)) return false;
    error = std::string(what) + ": " + ZSTD_getErrorName(code);
    return true;
}

// Streams one frame through an already set up decoder to the sink, exactly exactSize bytes.
bool Decode(ZSTD_DCtx* dctx, Codec::ByteView frame, uint64_t exactSize, const Sink& sink, std::string& error) {
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    uint64_t produced = 0;
    size_t pending = 1;  // zstd's hint: 0 once the frame is complete
    while (true) {
        ZSTD_outBuffer out{chunk.get(), kChunk, 0};
        pending = ZSTD_decompressStream(dctx, &out, &in);
        if (Failed(pending, "damaged patch", error)) return false;
        if (out.pos > 0) {
            // Compared before the sink runs, so it never gets more than exactSize bytes. With
            // 300,000 expected, a first chunk of 262,144 leaves 37,856, and a following 40,000 is
            // refused. Subtracting cannot wrap, as produced never exceeds exactSize.
            if (out.pos > exactSize - produced) {
                error = "output longer than " + std::to_string(exactSize) + " bytes";
                return false;
            }
            produced += out.pos;
            if (!sink({chunk.get(), out.pos}, error)) return false;
        }
        // Must precede the cut-short test: a complete frame has also used all its input.
        if (pending == 0) break;
        // No progress with all input used and room to spare: the frame is cut short.
        if (in.pos == in.size && out.pos < out.size) {
            error = "damaged patch: the frame ends early";
            return false;
        }
    }
    if (in.pos != in.size) {
        error = "damaged patch: bytes after the frame";
        return false;
    }
    // Only a short output can reach this point. The sink already has those bytes, so its owner
    // must discard them when false comes back.
    if (produced != exactSize) {
        error = "output of " + std::to_string(produced) + " bytes instead of " + std::to_string(exactSize);
        return false;
    }
    return true;
}

}  // namespace

int WindowLog(uint64_t oldSize, uint64_t newSize) {
    // The window spans both files so that the end of the new one can still refer to the start of
    // the old. Sizes 1,000 and 1,048 reach 2,048, and bit_width(2047) gives 11; one byte more
    // gives 12. The minimum of 1 keeps reach - 1 from wrapping when both are empty.
    const uint64_t reach = std::max<uint64_t>(oldSize + newSize, 1);
    const int log = static_cast<int>(std::bit_width(reach - 1));
    return std::clamp(log, kMinWindowLog, kMaxWindowLog);
}

Codec::Bytes Create(Codec::ByteView old, Codec::ByteView fresh, int level) {
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> cctx(ZSTD_createCCtx());
    std::string error;
    const int windowLog = WindowLog(old.size(), fresh.size());
    auto set = [&](ZSTD_cParameter p, int v) {
        if (Failed(ZSTD_CCtx_setParameter(cctx.get(), p, v), "zstd parameter", error)) throw Codec::CodecError(error);
    };
    set(ZSTD_c_compressionLevel, std::clamp(level, 1, ZSTD_maxCLevel()));
    set(ZSTD_c_enableLongDistanceMatching, 1);
    set(ZSTD_c_windowLog, windowLog);
    set(ZSTD_c_checksumFlag, 0);  // the result is checked against the list's digest
    // zstd keeps a pointer to the prefix, not a copy, and uses it for the next frame only, so old
    // must stay alive until the compression below is done.
    if (Failed(ZSTD_CCtx_refPrefix(cctx.get(), old.data(), old.size()), "zstd reference", error))
        throw Codec::CodecError(error);
    // The bound covers the worst case, incompressible input; the resize then trims it to the
    // frame's size.
    Codec::Bytes out(ZSTD_compressBound(fresh.size()));
    const size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), fresh.data(), fresh.size());
    if (Failed(n, "zstd compression", error)) throw Codec::CodecError(error);
    out.resize(n);
    return out;
}

// The frame carries no checksum, so a different old file can yield wrong bytes of the right
// length; comparing the result's digest is up to the caller.
bool Apply(Codec::ByteView old, Codec::ByteView patch, uint64_t exactSize, const Sink& sink, std::string& error) {
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> dctx(ZSTD_createDCtx());
    if (!dctx) {
        error = "out of memory";
        return false;
    }
    if (Failed(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, WindowLog(old.size(), exactSize)), "zstd parameter",
               error) ||
        Failed(ZSTD_DCtx_refPrefix(dctx.get(), old.data(), old.size()), "zstd reference", error))
        return false;
    return Decode(dctx.get(), patch, exactSize, sink, error);
}

bool DecompressPlain(Codec::ByteView frame, uint64_t exactSize, const Sink& sink, std::string& error) {
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> dctx(ZSTD_createDCtx());
    // Limits the window a frame may ask for by the expected size: 5,000 bytes allow 2^13.
    if (Failed(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, WindowLog(0, exactSize)), "zstd parameter", error))
        return false;
    return Decode(dctx.get(), frame, exactSize, sink, error);
}

Codec::Bytes CompressPlain(Codec::ByteView bytes, int level) {
    Codec::Bytes out(ZSTD_compressBound(bytes.size()));
    const size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
    std::string error;
    if (Failed(n, "zstd compression", error)) throw Codec::CodecError(error);
    out.resize(n);
    return out;
}

}  // namespace Platform::Patch
