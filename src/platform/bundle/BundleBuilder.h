// The asset build: bundle archives from files, and whole resource sets from a source tree.
//
// Source tree: lua/ (script files, copied under lua/), bundles/NAME/ (one bundle per folder; a
// deps.txt in it names its direct dependencies, one a line), version.txt. The resource set has
// the bundles (file name: the lower-case bundle name, no extension), the manifest bundle, lua/,
// "files.txt" (name|md5|size per file, sorted by name, every file but itself) and "version.txt"
// (no line break). The same input gives the same bytes: entries sorted, fixed timestamps.
// OUT is either empty or an earlier pack's output (it has a files.txt): the files of the earlier
// set that the new one no longer has are removed. OUT must not lie in SRC's lua/ or bundles/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"

namespace Platform {

struct BundleSourceFile {
    std::string path;  // inside the bundle's folder, "/" separated
    std::vector<uint8_t> bytes;
};

// How a bundle archive's entries are written: Packed deflates all but already compressed kinds
// (images, Vorbis); Stored writes every entry as it is, a fast build where size does not matter.
enum class BundleCompression { Packed, Stored };

// A bundle archive. Every file becomes an asset named by its path without the extension, of the
// kind its extension gives; extraEntries go into the index as they are (tests use them).
std::vector<uint8_t> BuildBundleArchive(const std::string& bundleName, std::vector<BundleSourceFile> files,
                                        const std::vector<BundleEntry>& extraEntries = {},
                                        BundleCompression compression = BundleCompression::Packed);

struct ServerTreeOptions {
    std::string tree;     // folder that receives the update server's static files
    std::string baseUrl;  // the update server base address
    std::string appUrl;   // package address; empty when not given
    std::vector<std::string> reviewVersions;
    // 1 to 100: a staged rollout. The set goes into the tree beside the current one and
    // "rollout.txt" names it (version, base address, percentage); the control file keeps
    // announcing the current version. 0: a release (the control file announces the set, and a
    // rollout of the same version is over).
    int rolloutPercent = 0;
};

struct PackOptions {
    std::string source;
    std::string output;
    std::optional<std::string> version;  // overrides source/version.txt
    std::optional<ServerTreeOptions> serverTree;
    // When set: the signature text of a file's exact bytes. The pack then writes beside
    // "files.txt", in OUT and in the server tree, "files.txt.sig" (the list's signature, what
    // apps built before "files.sha256" check), "files.sha256" (the SHA-256 of the list and of
    // every listed file) and "files.sha256.sig" (its signature, what apps check now).
    std::function<std::string(const std::string& bytes)> signList{};
    // When set: asked about every file of the source before anything is written, with its path
    // in the source tree ("lua/main.lua", "bundles/ui/page.template") and the tree's bundles by name
    // (each built from its folder on first ask and kept for the rest of the pack); a non-empty
    // answer is the reason the pack is refused ("quon pack" checks that scripts compile and
    // assets decode).
    std::function<std::string(const std::string& path, const std::vector<uint8_t>& bytes, const BundleLookup& treeBundles)>
        checkFile{};
    // Earlier resource sets (folders with a files.txt): patches to this set's files from theirs
    // are written beside the set and into the server tree (platform/bundle/PatchSet.h).
    std::vector<std::string> previous{};
};

struct PackResult {
    bool ok = false;
    std::string error;               // one line, when !ok
    std::vector<std::string> files;  // the resource set's files, as listed in files.txt
    int patches = 0;                 // with previous sets: the patches written
    uint64_t patchBytes = 0;         // their sizes
    uint64_t patchedWholeBytes = 0;  // the sizes of the files they stand for
};

PackResult PackResourceSet(const PackOptions& options);

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(const std::vector<uint8_t>& bytes);

}  // namespace Platform
