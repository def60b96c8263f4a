/*
 * Turns the difference between earlier resource sets and a new one into patch files. WritePatchSet
 * clears the last pack's patches, reads each set's list through ReadList into maps keyed by name,
 * and passes file pairs with differing digests to Patch::Create. Patches worth keeping go below
 * the set at once, while their list lines are collected and written last. Files are held whole in
 * memory, and one that cannot be opened throws std::runtime_error.
 */
#include "platform/bundle/PatchSet.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/codec/Codec.h"
#include "platform/codec/Patch.h"

namespace fs = std::filesystem;

namespace Platform {
namespace {

// The digest is kept in lower case, so lists written in different cases still compare equal.
struct Listed {
    std::string md5;
    uint64_t size = 0;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.generic_string());
    std::ostringstream s;
    // An empty file inserts nothing and only sets the fail state of s, so str() still gives an
    // empty string.
    s << in.rdbuf();
    return s.str();
}

Codec::Bytes ReadBytes(const fs::path& path) {
    std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

void WriteBytes(const fs::path& path, Codec::ByteView bytes) {
    // An ofstream creates no folders; the patch folder comes into being here with the first patch.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.generic_string());
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// name -> digest and size of every "name|md5|size" line.
std::map<std::string, Listed> ReadList(const fs::path& list) {
    std::map<std::string, Listed> entries;
    std::istringstream in(ReadText(list));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For "a/b.png|AB12|34", a is 7 and b is 12, so the digest is the 4 characters from 8. A
        // line with fewer than two bars, such as a blank one, leaves b at npos and is skipped.
        const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos) continue;
        try {
            // A name listed twice keeps its last line. std::stoull throws on a size without digits
            // or too large, which becomes the error below.
            entries[line.substr(0, a)] = {Lower(line.substr(a + 1, b - a - 1)), std::stoull(line.substr(b + 1))};
        } catch (const std::exception&) {
            throw std::runtime_error(list.generic_string() + ": line outside the format: " + line);
        }
    }
    return entries;
}

}  // namespace

PatchSetResult WritePatchSet(const fs::path& set, const std::vector<std::string>& previous) {
    std::error_code ec;
    // Comes before the early return, so a pack without earlier sets drops the old patches too.
    fs::remove(set / kPatchListName, ec);
    fs::remove_all(set / kPatchFolderName, ec);
    PatchSetResult result;
    if (previous.empty()) return result;
    // Read every earlier list first: a missing one refuses the pack before a patch is written.
    std::vector<std::pair<fs::path, std::map<std::string, Listed>>> earlier;
    for (const std::string& folder : previous) {
        if (!fs::is_regular_file(fs::path(folder) / "files.txt"))
            throw std::runtime_error("--previous " + folder + " holds no resource set (no files.txt)");
        earlier.emplace_back(folder, ReadList(fs::path(folder) / "files.txt"));
    }
    const std::map<std::string, Listed> now = ReadList(set / "files.txt");
    std::set<std::string> lines;
    for (const auto& [name, entry] : now) {
        if (name == "version.txt") continue;  // written by the client itself, never fetched
        std::set<std::string> done;  // old digests already patched from (sets share files)
        Codec::Bytes fresh;
        for (const auto& [folder, list] : earlier) {
            auto old = list.find(name);
            // The insert stands last so that only digests needing a patch are recorded. With
            // earlier digests X, X, Y and a new Y, one patch is made: the second X is already in
            // done, and Y equals the new file.
            if (old == list.end() || old->second.md5 == entry.md5 || !done.insert(old->second.md5).second) continue;
            Codec::Bytes oldBytes;
            if (!fs::is_regular_file(folder / name) || (oldBytes = ReadBytes(folder / name), Codec::Md5Hex(oldBytes)) != old->second.md5)
                continue;  // the earlier set's file no longer matches its list: no patch from it
            if (fresh.empty()) fresh = ReadBytes(set / name);
            const Codec::Bytes patch = Patch::Create(oldBytes, fresh);
            // A new file of 1,000 bytes keeps a patch of 599 bytes but not one of 600. An empty
            // new file makes the limit 0, so it gets no patch.
            if (static_cast<double>(patch.size()) >= kPatchWorthRatio * static_cast<double>(fresh.size())) continue;
            const std::string file = std::string(kPatchFolderName) + "/" + old->second.md5 + "-" + entry.md5;
            WriteBytes(set / file, patch);
            result.files.push_back(file);
            lines.insert(name + "|" + old->second.md5 + "|" + entry.md5 + "|" + std::to_string(patch.size()) + "|" +
                         Codec::Md5Hex(patch));
            ++result.patches;
            result.patchBytes += patch.size();
            result.wholeBytes += fresh.size();
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Written even when no patch was kept; the list is then empty.
    WriteBytes(set / kPatchListName, Codec::AsBytes(text));
    result.files.push_back(kPatchListName);
    std::sort(result.files.begin(), result.files.end());
    // Two names with the same old and new content share one patch file, which was pushed once for
    // each; unique needs the sort before it.
    result.files.erase(std::unique(result.files.begin(), result.files.end()), result.files.end());
    return result;
}

}  // namespace Platform
