// A patch applied to a stored file, as the update client applies what a server sends: any old
// bytes, any patch bytes, any listed size and digest. Input: 4 bytes listed size (little endian,
// kept below 4 MiB), 2 bytes length of the old file, 16 bytes of the listed digest, the old bytes,
// then the patch. Whatever it is, the output never passes the listed size, and a success is
// exactly the listed size with the listed digest.
#include <cstring>

#include "FuzzSupport.h"
#include "hotupdate/CUpdatePatches.h"
#include "platform/codec/Codec.h"

using Framework::CUpdatePatches;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 4 + 2 + 16;
    if (size < kHeader) return 0;
    const uint32_t listed = (data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) % (4u << 20);
    const size_t oldLength = std::min<size_t>(data[4] | data[5] << 8, size - kHeader);
    const std::string digest = Platform::Codec::HexEncode({data + 6, 16});
    const Platform::Codec::ByteView old(data + kHeader, oldLength), patch(data + kHeader + oldLength, size - kHeader - oldLength);
    uint64_t produced = 0;
    Platform::Codec::Md5Stream md5;
    const std::string error = CUpdatePatches::Apply(old, patch, listed, digest, [&](Platform::Codec::ByteView chunk, std::string&) {
        produced += chunk.size();
        md5.Update(chunk);
        if (produced > listed) __builtin_trap();  // past the listed size
        return true;
    });
    if (error.empty() && (produced != listed || md5.FinishHex() != digest)) __builtin_trap();
    return 0;
}
