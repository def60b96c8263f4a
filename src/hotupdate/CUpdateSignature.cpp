/*
 * Decodes the public key and the signature from hexadecimal, then verifies the list's bytes with
 * Ed25519. The first step that fails returns its reason as text, and an empty result means the
 * signature holds.
 */
#include "hotupdate/CUpdateSignature.h"

#include "platform/codec/Codec.h"

#ifndef QUON_UPDATE_PUBLIC_KEY
#define QUON_UPDATE_PUBLIC_KEY ""
#endif

namespace Framework::CUpdateSignature {

std::string& PublicKeyHex() {
    static std::string key = QUON_UPDATE_PUBLIC_KEY;
    return key;
}

std::string Check(const std::string& list, const std::string& signatureText) {
    namespace Codec = Platform::Codec;
    Codec::Bytes key, signature;
    try {
        key = Codec::HexDecode(PublicKeyHex());
    } catch (const Codec::CodecError&) {
        return "the app's update public key is not hexadecimal";
    }
    // Hexadecimal of another length decodes without error, so the size is checked before the key
    // is used.
    if (key.size() != Codec::kEd25519KeySize) return "the app's update public key is not 32 bytes";
    try {
        signature = Codec::HexDecode(signatureText);
    } catch (const Codec::CodecError&) {
        return "the signature is not hexadecimal";
    }
    if (!Codec::Ed25519Verify(key, Codec::AsBytes(list), signature)) return "the signature does not match the list";
    return {};
}

}  // namespace Framework::CUpdateSignature
