/*
 * Checks that a resource list, its files' digests and the announced version are covered by a
 * signature under the app's public key. ReadDigests goes first: it verifies the signature through
 * Check, then fills the digest map that CheckVersion needs. Each check returns an empty string for
 * success and otherwise the reason.
 */
#include "hotupdate/CUpdateSignature.h"

#include <cctype>

#include "platform/codec/Codec.h"

#ifndef QUON_UPDATE_PUBLIC_KEY
#define QUON_UPDATE_PUBLIC_KEY ""
#endif

namespace Framework::CUpdateSignature {
namespace {

bool IsSha256(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Returns a reference to one static string, so a replaced key is seen by Required and Check alike.
std::string& PublicKeyHex() {
    static std::string key = QUON_UPDATE_PUBLIC_KEY;
    return key;
}

std::string Check(const std::string& message, const std::string& signatureText) {
    namespace Codec = Platform::Codec;
    Codec::Bytes key, signature;
    try {
        key = Codec::HexDecode(PublicKeyHex());
    } catch (const Codec::CodecError&) {
        return "the app's update public key is not hexadecimal";
    }
    if (key.size() != Codec::kEd25519KeySize) return "the app's update public key is not 32 bytes";
    try {
        signature = Codec::HexDecode(signatureText);
    } catch (const Codec::CodecError&) {
        return "the signature is not hexadecimal";
    }
    if (!Codec::Ed25519Verify(key, Codec::AsBytes(message), signature)) return "the signature does not match";
    return {};
}

std::string ReadDigests(const std::string& list, const std::vector<CResourceEntry>& entries, const std::string& digests,
                        const std::string& signatureText, std::map<std::string, std::string>& sha256) {
    // The signature is verified before a single line is parsed.
    if (std::string why = Check(digests, signatureText); !why.empty()) return std::string(kDigestsName) + ": " + why;
    // Signed from here on: what does not fit is another list's digests (or a packer's fault).
    auto lines = CResourceList::SplitLines(digests);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string mismatch = std::string(kDigestsName) + " is not of this list";
    // Two lines come before the entries, the header and the one for "files.txt", so 3 entries need
    // 5 lines.
    if (lines.size() != entries.size() + 2 || lines[0] != kDigestsHeader) return mismatch;
    // After the name come "|" and 64 digits, hence 65: a line for "a.txt" has 70 characters. A
    // misfit gives an empty string, which never equals a real digest.
    auto digestOf = [&](size_t line, const std::string& name) -> std::string {
        const std::string& text = lines[line];
        if (!text.starts_with(name) || text.size() != name.size() + 65 || text[name.size()] != '|') return {};
        std::string hex = Lower(text.substr(name.size() + 1));
        return IsSha256(hex) ? hex : std::string();
    };
    if (digestOf(1, "files.txt") != Platform::Codec::Sha256Hex(Platform::Codec::AsBytes(list))) return mismatch;
    // Filled aside, so a mismatch halfway leaves the caller's map as it was.
    std::map<std::string, std::string> read;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string hex = digestOf(i + 2, entries[i].name);
        if (hex.empty()) return mismatch;
        read[entries[i].name] = std::move(hex);
    }
    sha256 = std::move(read);
    return {};
}

std::string CheckVersion(const std::map<std::string, std::string>& sha256, std::string& announced) {
    auto it = sha256.find("version.txt");
    if (it == sha256.end()) return "the signed list has no version.txt";
    std::string text = announced;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    // Compares the digest of the trimmed announced text with the signed digest of "version.txt",
    // so the version is checked without the file itself. announced changes only after a match.
    if (Platform::Codec::Sha256Hex(Platform::Codec::AsBytes(text)) != it->second)
        return "its version.txt is not the version " + text + " that the control file announces";
    announced = std::move(text);
    return {};
}

}  // namespace Framework::CUpdateSignature
