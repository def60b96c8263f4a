/*
 * Turns the text of resource lists and versions into checked values, or into a reason why the text
 * is refused. Both list parsers take lines that are already split and run each name through two
 * gates: the rules for a single name, then a per-call clash check against the names accepted
 * before it. The first bad line ends the parse, so a caller gets the complete list or nothing.
 * Nothing is kept between calls, and no file is touched here.
 */
#include "hotupdate/CResourceList.h"

#include <cctype>
#include <charconv>
#include <set>

namespace Framework {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Accepts a number only when it fills the whole trimmed text: " 42\r" gives 42, while "12x", "+5",
// an empty text and a value too large for Int give nothing. A minus sign is parsed, so callers
// refuse negative values themselves.
template <class Int>
std::optional<Int> ParseInt(std::string_view s) {
    s = Trim(s);
    Int value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Names of one set must be storable together: none may be a file and a folder at once. The set
// always needs the folder "lua" and the files "files.txt" and "version.txt".
class NameClashes {
public:
    // Empty when name fits with the names added so far, else the reason.
    std::string Add(const std::string& name) {
        // A refused name may already have been inserted here, so the object is of no further use
        // after an error; both parsers return at once.
        if (!m_Names.insert(name).second) return "name occurs twice: " + name;
        // Catches the order "a/b" then "a"; the loop below catches "a" then "a/b". Both are needed
        // because list order is free.
        if (m_Folders.count(name)) return "name is also a folder of another name: " + name;
        // Walks each parent folder: "a/b/c.txt" checks and records "a" and then "a/b", but not the
        // full name.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            std::string folder = name.substr(0, slash);
            // The two reserved file names are refused as folders even when no line lists them, so
            // "version.txt/x" fails on an otherwise empty set.
            if (m_Names.count(folder) || CResourceList::IsListOrVersionName(folder))
                return "name lies below another name: " + name;
            m_Folders.insert(std::move(folder));
        }
        return {};
    }

private:
    std::set<std::string> m_Names;
    std::set<std::string> m_Folders{"lua"};
};

}  // namespace

// "a\nb\n" gives "a", "b" and "", and an empty text gives one empty line. A carriage return stays
// at the end of its line for the caller to deal with.
std::vector<std::string> CResourceList::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// The fields are views into line, so they are valid only while the caller's text lives. The result
// has at least one field, and empty ones are kept: "a||" gives "a", "" and "".
std::vector<std::string_view> CResourceList::SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

bool CResourceList::IsMd5(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string CResourceList::Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string CResourceList::CheckName(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.front() == '/') return "absolute name";
    if (name.size() >= 2 && name[1] == ':') return "drive prefix";
    // The cast to unsigned lets bytes from 0x80 up pass, so UTF-8 names are accepted.
    for (char c : name) {
        if (c == '\\') return "backslash in name";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "control character in name";
    }
    // Counts bytes, not characters: a name in a multi-byte script reaches the limit with fewer
    // letters.
    if (name.size() > kMaxNameBytes) return "name longer than " + std::to_string(kMaxNameBytes) + " bytes";
    size_t start = 0;
    size_t depth = 0;
    while (true) {
        size_t slash = name.find('/', start);
        std::string_view segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Also refuses a doubled or trailing slash: "lua/" ends in an empty segment.
        if (segment.empty() || segment == "." || segment == "..") return "empty, \".\" or \"..\" segment";
        // Reserved names matter only as the first segment, directly in the storage folder;
        // "lua/.update" passes. Comparing in lower case also stops ".Update", which is the same
        // entry on a file system that ignores letter case.
        if (depth == 0 && Lower(segment) == kUpdateAreaName) return "names the update area";
        if (depth == 0 && Lower(segment) == kDamagedListName) return "names the damaged list";
        if (depth == 0 && Lower(segment) == kPreviousSetName) return "names the kept previous set";
        if (depth == 0 && Lower(segment).starts_with(kTrashPrefix)) return "names a removed update area";
        if (segment.size() > kMaxSegmentBytes) return "segment longer than " + std::to_string(kMaxSegmentBytes) + " bytes";
        // Each slash means one more folder, so a name with 64 slashes passes and the 65th is
        // refused.
        if (slash != std::string_view::npos && ++depth > kMaxFolderDepth)
            return "deeper than " + std::to_string(kMaxFolderDepth) + " folders";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

bool CResourceList::IsListOrVersionName(std::string_view name) {
    std::string lower = Lower(name);
    return lower == "files.txt" || lower == "version.txt";
}

std::optional<std::vector<CResourceEntry>> CResourceList::ParseServerList(const std::vector<std::string>& lines,
                                                                          std::string& error) {
    std::vector<CResourceEntry> entries;
    NameClashes names;
    int64_t total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Lines without a bar are skipped but still counted, so the number in an error matches the
        // line's place in the list.
        if (line.find('|') == std::string::npos) continue;
        auto fields = SplitFields(line);
        std::string where = "line " + std::to_string(i + 1) + ": ";
        // Fields after the third are ignored.
        if (fields.size() < 3) {
            error = where + "fewer than three fields";
            return std::nullopt;
        }
        std::string name(fields[0]);
        // This runs before the clash check, whose folder walk then meets no empty or dotted
        // segments.
        if (std::string why = CheckName(name); !why.empty()) {
            error = where + why;
            return std::nullopt;
        }
        if (std::string why = names.Add(name); !why.empty()) {
            error = where + why;
            return std::nullopt;
        }
        if (!IsMd5(fields[1])) {
            error = where + "digest is not 32 hexadecimal digits";
            return std::nullopt;
        }
        auto size = ParseInt<int64_t>(fields[2]);
        if (!size || *size < 0) {
            error = where + "size is not a number of bytes";
            return std::nullopt;
        }
        // Testing size first keeps the subtraction from going negative, and subtracting instead of
        // adding avoids overflow. With total at 2^53 - 10, a size of 10 still fits and 11 is
        // refused.
        if (*size > kMaxListedSize || total > kMaxListedSize - *size) {
            error = where + "size beyond 2^53 bytes, alone or in the list's sum";
            return std::nullopt;
        }
        total += *size;
        // The digest keeps the letter case of the list, so compare it through Lower.
        entries.push_back({std::move(name), std::string(fields[1]), *size});
    }
    return entries;
}

std::optional<std::vector<std::string>> CResourceList::ParsePackagedNames(const std::vector<std::string>& lines,
                                                                          std::string& error) {
    std::vector<std::string> names;
    NameClashes clashes;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // A trailing empty line (or a line end of a CRLF file) is no entry.
        if (Trim(line).empty()) continue;
        // Without a bar, find returns npos and the whole line is the name.
        std::string name(line.substr(0, line.find('|')));
        if (std::string why = CheckName(name); !why.empty()) {
            error = "line " + std::to_string(i + 1) + ": " + why;
            return std::nullopt;
        }
        if (std::string why = clashes.Add(name); !why.empty()) {
            error = "line " + std::to_string(i + 1) + ": " + why;
            return std::nullopt;
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::map<std::string, std::string> CResourceList::LocalDigests(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> digests;
    for (const std::string& line : lines) {
        if (line.find('|') == std::string::npos) continue;
        auto fields = SplitFields(line);
        // The bar found above guarantees a second field. Names and digests are not checked here,
        // and when a name repeats the last line wins.
        digests[std::string(fields[0])] = std::string(fields[1]);
    }
    return digests;
}

std::optional<CVersion> CVersion::Parse(std::string_view text) {
    auto parts = std::vector<std::string_view>{};
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // "1.2.3" has three parts and "1.2.3.4." has five, the last one empty; both are refused.
    if (parts.size() != 4) return std::nullopt;
    auto a = ParseInt<int32_t>(parts[0]), b = ParseInt<int32_t>(parts[1]), c = ParseInt<int32_t>(parts[2]);
    auto d = ParseInt<int32_t>(parts[3]);
    if (!a || !b || !c || !d || *a < 0 || *b < 0 || *c < 0 || *d < 0) return std::nullopt;
    return CVersion{int64_t{*a} * 1000000 + int64_t{*b} * 10000 + int64_t{*c} * 100, *d};
}

}  // namespace Framework
