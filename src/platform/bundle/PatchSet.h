// The patches of a resource set against earlier ones (`quon pack --previous`): for every file
// whose content differs from the same name in an earlier set, a zstd patch from the old file to
// the new one when it is below 60% of the new file, stored as "patches/OLDMD5-NEWMD5" beside the
// set, listed in "patches.txt" (name|old md5|new md5|patch size|patch md5, sorted). Neither is in
// "files.txt": a client that knows nothing of patches updates as before. Every pack replaces the
// patches of the one before, so none of an earlier pack stays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Platform {

inline constexpr const char* kPatchListName = "patches.txt";
inline constexpr const char* kPatchFolderName = "patches";
// A patch is kept only when smaller than this share of the new file.
inline constexpr double kPatchWorthRatio = 0.6;

struct PatchSetResult {
    std::vector<std::string> files;  // written below the set: "patches.txt" and "patches/..."
    int patches = 0;
    uint64_t patchBytes = 0;  // the patches' sizes
    uint64_t wholeBytes = 0;  // the new files they stand for
};

// Writes the patches of the set in `set` (its "files.txt" already written) against each folder
// of `previous` (earlier sets, each with its "files.txt"). Throws std::runtime_error with one line
// of reason when an earlier set cannot be read.
PatchSetResult WritePatchSet(const std::filesystem::path& set, const std::vector<std::string>& previous);

}  // namespace Platform
