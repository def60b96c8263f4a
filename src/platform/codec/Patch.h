// Binary patches between two versions of a file: one zstd frame of the new bytes compressed with
// the old bytes as its reference prefix (long-distance matching, a window reaching across the old
// file), so what the two share costs a few bytes of match and only what differs is carried.
//
// Applying is bounded whatever the patch holds: the output stops at exactSize (a longer one
// fails at once, a shorter one when the frame ends), the decoder refuses a frame whose window is
// larger than the old and new files need, and one frame is all a patch may hold. Memory is the
// old bytes (the caller's) plus that window plus one output chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/codec/Codec.h"

namespace Platform::Patch {

// The window log both sides use for a patch from oldSize bytes to newSize bytes.
int WindowLog(uint64_t oldSize, uint64_t newSize);

// The patch from old to fresh. level: zstd's compression level (19 by default, 22 at most).
Codec::Bytes Create(Codec::ByteView old, Codec::ByteView fresh, int level = 19);

// Receives the output in order, a chunk at a time; false stops the apply (sinkError is then
// what Apply reports).
using Sink = std::function<bool(Codec::ByteView chunk, std::string& sinkError)>;

// Applies patch to old, handing exactly exactSize bytes to sink. False with the reason when the
// patch is damaged, is not a patch of that size against a reference of old's size, or the sink
// refused.
bool Apply(Codec::ByteView old, Codec::ByteView patch, uint64_t exactSize, const Sink& sink, std::string& error);

// Decompresses one plain zstd frame (no reference) to a sink: the floor that applying is measured
// against, and a check for tests.
bool DecompressPlain(Codec::ByteView frame, uint64_t exactSize, const Sink& sink, std::string& error);
Codec::Bytes CompressPlain(Codec::ByteView bytes, int level = 19);

}  // namespace Platform::Patch
