/*
 * Puts nettle's digests, DES-CBC, Ed25519 and Base64 and the utf8 library's conversions behind
 * functions that take byte views and return buffers the caller owns. One-shot, file and streaming
 * digests run the same init, update and finish steps and end in LowerHex. Lengths are checked
 * before raw pointers reach nettle, which takes fixed-size keys and signatures without a length.
 * Bad input throws CodecError, except that Ed25519Verify answers false and the UTF conversions
 * substitute a replacement character.
 */
#include "platform/codec/Codec.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/eddsa.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <utf8.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/random.h>

namespace Platform::Codec {
namespace {

std::string LowerHex(const uint8_t* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

// Takes the context by reference because md5_digest finishes the hash inside it and then resets
// it; afterwards it no longer holds the message.
std::string Md5Finish(md5_ctx& ctx) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    return LowerHex(digest, MD5_DIGEST_SIZE);
}

std::string Sha256Finish(sha256_ctx& ctx) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    return LowerHex(digest, SHA256_DIGEST_SIZE);
}

// Feeds a whole file to update(n, bytes) in chunks.
template <class Update>
void ReadFileInto(const std::string& path, Update update) {
    // The unique_ptr closes the file on every way out, including a throw from update or from the
    // read check below.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw CodecError("cannot open '" + path + "': " + std::strerror(errno));
    uint8_t buf[64 * 1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) update(n, buf);
    // fread returns 0 both at the end and on an error. Without this test a failed read would pass
    // off the digest of the part read as that of the whole file.
    if (std::ferror(f.get())) throw CodecError("cannot read '" + path + "': " + std::strerror(errno));
}

// Both directions call this first. The iv is not used here, but its length is checked because the
// callers then copy 8 bytes from it.
des_ctx DesKey(ByteView key, ByteView iv) {
    if (key.size() != kDesKeySize)
        throw CodecError("DES key must be 8 bytes, got " + std::to_string(key.size()));
    if (iv.size() != DES_BLOCK_SIZE)
        throw CodecError("DES initialisation vector must be 8 bytes, got " + std::to_string(iv.size()));
    des_ctx ctx{};
    if (!des_set_key(&ctx, key.data())) throw CodecError("DES key is a known weak key");
    return ctx;
}

// The unchecked append does not validate cp, so callers must replace surrogates before they call
// it.
void AppendUtf8(std::string& out, uint32_t cp) { utf8::unchecked::append(cp, std::back_inserter(out)); }

}  // namespace

std::string Md5Hex(ByteView bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), bytes.data());
    return Md5Finish(ctx);
}

// The class holds raw bytes, which keeps nettle's type out of the header. A context larger than
// that array would make the casts below write past m_State.
static_assert(sizeof(md5_ctx) <= 96, "Md5Stream keeps the context in place");

Md5Stream::Md5Stream() { md5_init(reinterpret_cast<md5_ctx*>(m_State)); }

void Md5Stream::Update(ByteView bytes) { md5_update(reinterpret_cast<md5_ctx*>(m_State), bytes.size(), bytes.data()); }

std::string Md5Stream::FinishHex() { return Md5Finish(*reinterpret_cast<md5_ctx*>(m_State)); }

std::string Md5FileHex(const std::string& path) {
    md5_ctx ctx;
    md5_init(&ctx);
    // MD5 does not depend on how the input is split, so the result equals Md5Hex of the whole
    // content.
    ReadFileInto(path, [&](size_t n, const uint8_t* bytes) { md5_update(&ctx, n, bytes); });
    return Md5Finish(ctx);
}

std::string Sha256Hex(ByteView bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), bytes.data());
    return Sha256Finish(ctx);
}

std::string Sha256FileHex(const std::string& path) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    ReadFileInto(path, [&](size_t n, const uint8_t* bytes) { sha256_update(&ctx, n, bytes); });
    return Sha256Finish(ctx);
}

Bytes DesCbcEncrypt(ByteView plain, ByteView key, ByteView iv) {
    des_ctx ctx = DesKey(key, iv);
    // 13 bytes get three bytes of value 3, and 16 bytes get a full block of eight 8s. Decryption
    // can therefore always read the pad length from the last byte.
    const size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;  // 1..8: always padded
    Bytes buf(plain.begin(), plain.end());
    buf.insert(buf.end(), pad, static_cast<uint8_t>(pad));
    // cbc_encrypt overwrites its vector with the last cipher block, so it works on a copy and the
    // caller's iv stays unchanged.
    uint8_t chain[DES_BLOCK_SIZE];
    std::memcpy(chain, iv.data(), DES_BLOCK_SIZE);
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE, chain, buf.size(),
                buf.data(), buf.data());
    return buf;
}

Bytes DesCbcDecrypt(ByteView cipher, ByteView key, ByteView iv) {
    des_ctx ctx = DesKey(key, iv);
    // The empty case must be refused here, since buf.back() below needs at least one byte.
    if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0)
        throw CodecError("DES cipher text length must be a positive multiple of 8, got " +
                         std::to_string(cipher.size()));
    Bytes buf(cipher.size());
    uint8_t chain[DES_BLOCK_SIZE];
    std::memcpy(chain, iv.data(), DES_BLOCK_SIZE);
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, chain, cipher.size(),
                buf.data(), cipher.data());
    const uint8_t pad = buf.back();
    // The range test comes first and guards the loop: pad is at most 8 and buf holds at least 8
    // bytes, so the index stays inside. An ending of 03 03 03 loses three bytes; 05 03 03 fails at
    // the third step.
    bool ok = pad >= 1 && pad <= DES_BLOCK_SIZE;
    for (size_t i = 0; ok && i < pad; ++i) ok = buf[buf.size() - 1 - i] == pad;
    if (!ok) throw CodecError("DES padding is invalid (wrong key or damaged cipher text)");
    buf.resize(buf.size() - pad);
    return buf;
}

std::string Base64Encode(ByteView bytes) {
    // The raw length is 4 characters for every 3 bytes begun, so 5 bytes give 8. The raw encoder
    // adds no terminating zero.
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

Bytes Base64Decode(std::string_view text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // An upper bound, as white space and padding produce no bytes; the resize at the end cuts it
    // to what was written.
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    size_t written = out.size();
    if (!base64_decode_update(&ctx, &written, out.data(), text.size(), text.data()))
        throw CodecError("invalid Base64 text");
    // The update accepts text that stops inside a group, such as "QUI" without its "="; only the
    // final call notices the leftover bits.
    if (!base64_decode_final(&ctx)) throw CodecError("invalid Base64 text: incomplete or missing padding");
    out.resize(written);
    return out;
}

Bytes Utf8ToUtf16LE(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size() * 2);
    auto put = [&](uint16_t unit) {
        out.push_back(static_cast<uint8_t>(unit & 0xff));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    };
    // The unchecked iteration below trusts its input and could run past the end on a cut-off
    // sequence, so the text is made valid first.
    const std::string clean = SanitizeUtf8(utf8);
    for (auto it = clean.begin(); it != clean.end();) {
        const uint32_t cp = utf8::unchecked::next(it);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D, and the lower
            // ten, 0x200, give DE00.
            put(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3ff)));
        } else {
            put(static_cast<uint16_t>(cp));
        }
    }
    return out;
}

std::string Utf16LEToUtf8(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) { return static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        const uint16_t u = unit(i);
        // The bound is tested before unit(i + 1) is read. D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200, which is U+1F600, and the extra ++i skips the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800u) << 10) + (unit(i + 1) - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only this unit is replaced and the next is decoded on its own turn: D83D 0041
            // becomes U+FFFD followed by "A".
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    if (bytes.size() % 2) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string SanitizeUtf8(std::string_view text) {
    if (utf8::is_valid(text.begin(), text.end())) return std::string(text);
    std::string out;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

Bytes Ed25519NewPrivateKey() {
    Bytes key(kEd25519KeySize);
    size_t filled = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop continues from
    // filled. A result of 0 also throws, as it would otherwise loop forever.
    while (filled < key.size()) {
        ssize_t n = ::getrandom(key.data() + filled, key.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CodecError(std::string("no random bytes for a key: ") + std::strerror(errno));
        filled += static_cast<size_t>(n);
    }
    return key;
}

Bytes Ed25519PublicKey(ByteView privateKey) {
    if (privateKey.size() != kEd25519KeySize) throw CodecError("an Ed25519 private key is 32 bytes");
    Bytes pub(kEd25519KeySize);
    ed25519_sha512_public_key(pub.data(), privateKey.data());
    return pub;
}

Bytes Ed25519Sign(ByteView privateKey, ByteView message) {
    // Derived here instead of taken from the caller, so the two keys always belong together; the
    // call also checks the private key's length.
    Bytes pub = Ed25519PublicKey(privateKey);
    Bytes signature(kEd25519SignatureSize);
    ed25519_sha512_sign(pub.data(), privateKey.data(), message.size(), message.data(), signature.data());
    return signature;
}

bool Ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) {
    if (publicKey.size() != kEd25519KeySize || signature.size() != kEd25519SignatureSize) return false;
    return ed25519_sha512_verify(publicKey.data(), message.size(), message.data(), signature.data()) == 1;
}

std::string HexEncode(ByteView bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

Bytes HexDecode(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // Tested after trimming, so a trailing newline does not count. A space between digits is not
    // trimmed and makes digit throw.
    if (text.size() % 2 != 0) throw CodecError("hexadecimal text of odd length");
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw CodecError("not a hexadecimal digit");
    };
    Bytes out(text.size() / 2);
    // "0aFF" gives 0 * 16 + 10 = 10 and 15 * 16 + 15 = 255.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    return out;
}

}  // namespace Platform::Codec
