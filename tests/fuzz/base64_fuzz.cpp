// CUtility's Base64 text decoding (Base64 of UTF-16LE text to UTF-8).
#include <stdexcept>

#include "FuzzSupport.h"
#include "core/CUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(Fuzz::Text(data, size));
    try {
        const std::string plain = Framework::CUtility::Base642String(text);
        Framework::CUtility::String2Base64(plain);
    } catch (const std::exception&) {
    }
    // The binary and byte helpers take any text.
    Framework::CUtility::String2Binary(text);
    Framework::CUtility::Bytes2String(Framework::CUtility::Bytes(data, data + size));
    return 0;
}
