// Patches of the update server: "patches.txt" beside "files.txt" lists, for files of the new set,
// zstd patches from earlier versions of them (name|old md5|new md5|patch size|patch md5, one a
// line), each stored as "patches/OLDMD5-NEWMD5" below the same address.
//
// Nothing of a patch is trusted: a patch applied to the stored file gives a candidate that is
// checked against the list's size and digest exactly as a downloaded file is, and anything wrong
// (the list, the patch, the stored file, the result) means the whole file is fetched instead. A
// damaged list is no patches at all, never a failure of the update.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/Codec.h"

namespace Framework {

struct CPatchEntry {
    std::string name;
    std::string oldMd5;  // lower case
    std::string newMd5;  // lower case
    int64_t size = 0;    // of the patch
    std::string md5;     // of the patch, lower case
};

class CUpdatePatches {
public:
    static constexpr const char* kListName = "patches.txt";
    // Lines a list may hold (a set of tens of thousands of files against a few earlier sets).
    static constexpr size_t kMaxLines = 1 << 20;

    // Every non-empty line must be five fields: a name that may be written below the storage
    // folder, two digests, a size of 1 byte up to 2^53, a digest (a trailing carriage return is
    // allowed). Empty optional with the reason when a line breaks the format or there are more
    // than kMaxLines.
    static std::optional<std::vector<CPatchEntry>> Parse(std::string_view text, std::string& error);
    // The patch's address below the resource base.
    static std::string PathOf(const CPatchEntry& entry);

    // Applies patch to old: the result must be exactly size bytes with the digest md5 (letter case
    // ignored). Each piece of the result goes to sink as it is made; "" on success, else the reason.
    using Sink = std::function<bool(Platform::Codec::ByteView chunk, std::string& error)>;
    static std::string Apply(Platform::Codec::ByteView old, Platform::Codec::ByteView patch, int64_t size,
                             const std::string& md5, const Sink& sink);
    // Applies patch to the stored file oldPath into outPath (created or replaced) with Apply's
    // checks; on failure outPath is removed and the reason names a stored file that no longer has
    // oldMd5 (changed on disk) when that is why.
    static std::string ApplyFile(const std::string& oldPath, const std::string& oldMd5, Platform::Codec::ByteView patch,
                                 int64_t size, const std::string& md5, const std::string& outPath);
};

}  // namespace Framework
