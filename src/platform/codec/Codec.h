// Digests, ciphers and text encodings for the framework's utility functions: MD5, SHA-256, DES-CBC
// with PKCS#7 padding, Ed25519 signatures, Base64, hexadecimal and UTF-8 / UTF-16LE conversion.
//
// The crypto library raises no errors of its own, so the checks live here: every malformed
// input (a key that is not 8 bytes or is a weak DES key, a cipher text that is not whole
// blocks, wrong padding, bad Base64) throws CodecError with a message saying which, and nothing
// reads or writes out of bounds. Text decoding never throws: invalid UTF-8 and broken UTF-16
// (a lone surrogate, an odd trailing byte) become U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Codec {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline ByteView AsBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// 32 lower-case hexadecimal digits.
std::string Md5Hex(ByteView bytes);
// MD5 of a whole file, read in chunks; throws CodecError naming the file when it cannot be read.
std::string Md5FileHex(const std::string& path);
// 64 lower-case hexadecimal digits; the file form throws like Md5FileHex.
std::string Sha256Hex(ByteView bytes);
std::string Sha256FileHex(const std::string& path);
// MD5 of bytes that come in pieces.
class Md5Stream {
public:
    Md5Stream();
    void Update(ByteView bytes);
    std::string FinishHex();  // once; 32 lower-case hexadecimal digits
private:
    alignas(8) uint8_t m_State[96];  // the digest library's context
};

constexpr size_t kDesKeySize = 8;
// DES (FIPS 46-3) in CBC mode with PKCS#7 padding; key and iv must be 8 bytes.
Bytes DesCbcEncrypt(ByteView plain, ByteView key, ByteView iv);
Bytes DesCbcDecrypt(ByteView cipher, ByteView key, ByteView iv);

// Standard Base64 with "=" padding (RFC 4648).
std::string Base64Encode(ByteView bytes);
// White space is skipped; anything else that is not Base64, or missing padding, throws.
Bytes Base64Decode(std::string_view text);

// Ed25519 signatures (RFC 8032): a 32-byte private seed, a 32-byte public key, 64-byte signatures.
constexpr size_t kEd25519KeySize = 32;
constexpr size_t kEd25519SignatureSize = 64;
// A fresh private seed from the system's random source.
Bytes Ed25519NewPrivateKey();
Bytes Ed25519PublicKey(ByteView privateKey);
Bytes Ed25519Sign(ByteView privateKey, ByteView message);
// False for a wrong signature and for a key or signature of the wrong length.
bool Ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);

// Lower-case hexadecimal; decoding skips surrounding white space and throws on anything else.
std::string HexEncode(ByteView bytes);
Bytes HexDecode(std::string_view text);

// UTF-16 little-endian bytes of UTF-8 text, no byte-order mark.
Bytes Utf8ToUtf16LE(std::string_view utf8);
std::string Utf16LEToUtf8(ByteView bytes);
// Invalid sequences replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace Platform::Codec
