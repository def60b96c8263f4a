// Signed resource lists (opt-in). The scripts an update downloads are code the phone runs, and
// digests over HTTPS protect them from the network but not from a compromised file host. An app
// built with a public key (the build setting QUON_UPDATE_PUBLIC_KEY, 64 hexadecimal digits)
// fetches "files.txt.sig" with the list: 128 hexadecimal digits of an Ed25519 signature over the
// list's exact bytes. A missing or bad signature makes the list broken. Without a key nothing
// changes.
#pragma once

#include <string>

namespace Framework::CUpdateSignature {

inline constexpr const char* kSignatureName = "files.txt.sig";

// The public key in hexadecimal; empty: lists are not signed. Tests may replace it.
std::string& PublicKeyHex();
inline bool Required() { return !PublicKeyHex().empty(); }
// Empty when signatureText is a valid signature of list under the public key, else the reason.
std::string Check(const std::string& list, const std::string& signatureText);

}  // namespace Framework::CUpdateSignature
