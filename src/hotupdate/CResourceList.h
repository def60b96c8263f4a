// The text formats of the update flow: resource lists ("name|md5|size" lines), version texts and
// the version rule. Lists and names come from outside (the update server, the app package), and
// a name decides where a file is written, so parsing checks every name before anything is used.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

struct CResourceEntry {
    std::string name;
    std::string md5;
    int64_t size = 0;
};

// Folder inside the storage folder that holds the staged files and the commit journal.
inline constexpr std::string_view kUpdateAreaName = ".update";
// Update areas moved aside for removal are named with this prefix in the storage folder.
inline constexpr std::string_view kTrashPrefix = ".trash-";
// File inside the storage folder naming stored files found damaged (fetched again next update).
inline constexpr std::string_view kDamagedListName = ".damaged";
// Folder inside the storage folder that keeps the set a commit replaced until the new one is
// confirmed (CUpdateRollback).
inline constexpr std::string_view kPreviousSetName = ".previous";

// Limits of a name that every file system the app runs on can store.
inline constexpr size_t kMaxNameBytes = 1024;
inline constexpr size_t kMaxSegmentBytes = 255;
inline constexpr size_t kMaxFolderDepth = 64;
// Sizes above 2^53 bytes are no real file (and lose precision in a double).
inline constexpr int64_t kMaxListedSize = int64_t(1) << 53;

class CResourceList {
public:
    // Splits at line feeds, as the lists are read: a trailing empty line gives an empty last item.
    static std::vector<std::string> SplitLines(std::string_view text);
    // The fields of one list line, split at every "|".
    static std::vector<std::string_view> SplitFields(std::string_view line);
    // 32 hexadecimal digits, either letter case.
    static bool IsMd5(std::string_view text);
    // ASCII lower case, as digests and reserved names are compared.
    static std::string Lower(std::string_view text);

    // Empty when the name may be written below the storage folder, else the reason. Refused:
    // empty, absolute, drive prefix, backslash, control character, an empty "." or ".." segment,
    // the update area and the damaged list, a segment above 255 bytes, a name above 1,024 bytes or
    // below more than 64 folders.
    static std::string CheckName(std::string_view name);
    // "files.txt" and "version.txt" in any letter case: written by the flow itself, never fetched.
    static bool IsListOrVersionName(std::string_view name);

    // A server list: every line with "|" must be "name|32 hex digits|size >= 0" (a trailing
    // carriage return or white space around the size is allowed); names are checked and unique,
    // no name is the folder of another ("a" and "a/b"), sizes stay below 2^53 and so does their sum.
    // Empty optional with the reason in error when the list breaks the format.
    static std::optional<std::vector<CResourceEntry>> ParseServerList(const std::vector<std::string>& lines,
                                                                      std::string& error);
    // Names of a packaged list (the part before the first "|"), checked, unique and clash-free.
    static std::optional<std::vector<std::string>> ParsePackagedNames(const std::vector<std::string>& lines,
                                                                      std::string& error);
    // Local digests: the first field mapped to the second for every line with "|".
    static std::map<std::string, std::string> LocalDigests(const std::vector<std::string>& lines);
};

// Version texts: exactly four whole numbers "a.b.c.d", each with surrounding white space (a
// trailing carriage return included) allowed.
struct CVersion {
    int64_t major = 0;  // a * 1000000 + b * 10000 + c * 100
    int32_t build = 0;  // the fourth number
    static std::optional<CVersion> Parse(std::string_view text);
};

}  // namespace Framework
