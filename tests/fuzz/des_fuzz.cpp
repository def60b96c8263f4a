// CUtility's DES-CBC decryption of hexadecimal text (the cipher helpers scripts call with text
// from files and servers): the hex decoding, the cipher and its padding check.
#include <stdexcept>

#include "FuzzSupport.h"
#include "core/CUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(Fuzz::Text(data, size));
    try {
        const auto plain = Framework::CUtility::DesDecrypt(text, "fuzzkey8");
        // What decrypts encrypts back to the same cipher text (upper case, odd tail dropped).
        std::string upper = text.substr(0, text.size() / 2 * 2);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (Framework::CUtility::DesEncrypt(plain, "fuzzkey8") != upper) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
