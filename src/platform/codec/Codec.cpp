#include "platform/codec/Codec.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/md5.h>
#include <utf8.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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

std::string Md5Finish(md5_ctx& ctx) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    return LowerHex(digest, MD5_DIGEST_SIZE);
}

des_ctx DesKey(ByteView key, ByteView iv) {
    if (key.size() != kDesKeySize)
        throw CodecError("DES key must be 8 bytes, got " + std::to_string(key.size()));
    if (iv.size() != DES_BLOCK_SIZE)
        throw CodecError("DES initialisation vector must be 8 bytes, got " + std::to_string(iv.size()));
    des_ctx ctx{};
    if (!des_set_key(&ctx, key.data())) throw CodecError("DES key is a known weak key");
    return ctx;
}

void AppendUtf8(std::string& out, uint32_t cp) { utf8::unchecked::append(cp, std::back_inserter(out)); }

}  // namespace

std::string Md5Hex(ByteView bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), bytes.data());
    return Md5Finish(ctx);
}

std::string Md5FileHex(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw CodecError("cannot open '" + path + "': " + std::strerror(errno));
    md5_ctx ctx;
    md5_init(&ctx);
    uint8_t buf[64 * 1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) md5_update(&ctx, n, buf);
    if (std::ferror(f.get())) throw CodecError("cannot read '" + path + "': " + std::strerror(errno));
    return Md5Finish(ctx);
}

Bytes DesCbcEncrypt(ByteView plain, ByteView key, ByteView iv) {
    des_ctx ctx = DesKey(key, iv);
    const size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;  // 1..8: always padded
    Bytes buf(plain.begin(), plain.end());
    buf.insert(buf.end(), pad, static_cast<uint8_t>(pad));
    uint8_t chain[DES_BLOCK_SIZE];
    std::memcpy(chain, iv.data(), DES_BLOCK_SIZE);
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE, chain, buf.size(),
                buf.data(), buf.data());
    return buf;
}

Bytes DesCbcDecrypt(ByteView cipher, ByteView key, ByteView iv) {
    des_ctx ctx = DesKey(key, iv);
    if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0)
        throw CodecError("DES cipher text length must be a positive multiple of 8, got " +
                         std::to_string(cipher.size()));
    Bytes buf(cipher.size());
    uint8_t chain[DES_BLOCK_SIZE];
    std::memcpy(chain, iv.data(), DES_BLOCK_SIZE);
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, chain, cipher.size(),
                buf.data(), cipher.data());
    const uint8_t pad = buf.back();
    bool ok = pad >= 1 && pad <= DES_BLOCK_SIZE;
    for (size_t i = 0; ok && i < pad; ++i) ok = buf[buf.size() - 1 - i] == pad;
    if (!ok) throw CodecError("DES padding is invalid (wrong key or damaged cipher text)");
    buf.resize(buf.size() - pad);
    return buf;
}

std::string Base64Encode(ByteView bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

Bytes Base64Decode(std::string_view text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    size_t written = out.size();
    if (!base64_decode_update(&ctx, &written, out.data(), text.size(), text.data()))
        throw CodecError("invalid Base64 text");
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
    const std::string clean = SanitizeUtf8(utf8);
    for (auto it = clean.begin(); it != clean.end();) {
        const uint32_t cp = utf8::unchecked::next(it);
        if (cp >= 0x10000) {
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
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800u) << 10) + (unit(i + 1) - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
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

}  // namespace Platform::Codec
