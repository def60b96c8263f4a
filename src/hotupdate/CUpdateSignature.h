// Signed resource lists (opt-in). The scripts an update downloads are code the phone runs, and
// digests over HTTPS protect them from the network but not from a compromised file host. An app
// built with a public key (the build setting QUON_UPDATE_PUBLIC_KEY, 64 hexadecimal digits)
// trusts nothing the server says about the set unless the key signed it:
//  - "files.sha256" beside the list holds the SHA-256 of the list's exact bytes and of every
//    listed file; "files.sha256.sig" is 128 hexadecimal digits of an Ed25519 signature over its
//    exact bytes. A download is kept only when its SHA-256 is the signed one (MD5 alone lets a
//    colliding file through).
//  - The version installed is the signed one: the list's "version.txt" entry must be the
//    version the control file announces, so a server cannot install an old signed set under a
//    new version number (nor freeze the client at a version no real set reaches).
// A missing or bad signature, digests of another list or another version refuse the list: no
// update, and the game starts on what it has. Without a key nothing changes.
// "files.txt.sig" (a signature over the list's exact bytes) is still written by the packer for
// apps built before "files.sha256": they fetch and check only that one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hotupdate/CResourceList.h"

namespace Framework::CUpdateSignature {

inline constexpr const char* kDigestsName = "files.sha256";
inline constexpr const char* kDigestsSignatureName = "files.sha256.sig";
// First line of "files.sha256"; then "files.txt|SHA-256 of the list" and one "name|SHA-256" per
// list entry, in the list's order, each line ending with a line feed.
inline constexpr const char* kDigestsHeader = "quon files.sha256 1";

// The public key in hexadecimal; empty: lists are not signed. Tests may replace it.
std::string& PublicKeyHex();
inline bool Required() { return !PublicKeyHex().empty(); }
// Empty when signatureText is a valid signature of message under the public key, else the reason.
std::string Check(const std::string& message, const std::string& signatureText);

// The SHA-256 of every entry of a signed list, by name (lower-case hexadecimal). Empty when
// signatureText signs digests and digests covers exactly this list (its bytes and its entries),
// else the reason; sha256 is filled only then.
std::string ReadDigests(const std::string& list, const std::vector<CResourceEntry>& entries, const std::string& digests,
                        const std::string& signatureText, std::map<std::string, std::string>& sha256);
// Empty when the signed list's "version.txt" entry is the announced version (white space around
// it aside), else the reason; announced then becomes the signed text, the one to install.
std::string CheckVersion(const std::map<std::string, std::string>& sha256, std::string& announced);

}  // namespace Framework::CUpdateSignature
