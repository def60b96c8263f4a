/*
 * Keeps a persistent set of file names that need fetching again. Marking loads the list, adds a
 * name and rewrites the whole list, while verification compares stored files with their listed
 * digests and adds those that differ. Nothing is cached in memory, so each call sees the list as
 * it is on disk.
 */
#include "core/CDamagedFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CAppConst.h"
#include "core/CUtility.h"
#include "platform/loop/Log.h"
#include "platform/net/DurableFile.h"

namespace fs = std::filesystem;

namespace Framework::CDamagedFiles {
namespace {

std::string ListPath() { return CAppConst::AssetBundleRootPath() + ".damaged"; }

// A file that cannot be opened yields an empty string, so a missing list reads as no damaged
// files.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The text is read in binary mode, so the carriage return of a Windows line ending has to
        // be removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

void Save(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    std::string error;
    if (!Platform::DurableFile::WriteAtomic(ListPath(), text, &error))
        Platform::Log::Error("cannot remember the damaged files: " + error);
}

}  // namespace

std::set<std::string> Load() {
    auto lines = Lines(ReadAll(ListPath()));
    return {lines.begin(), lines.end()};
}

void Mark(const std::string& name) {
    auto names = Load();
    // A name already in the list causes neither a rewrite nor a second warning.
    if (!names.insert(name).second) return;
    Save(names);
    Platform::Log::Warning("stored file " + name + " is damaged: the next update fetches it again");
}

void MarkPath(const std::string& path) {
    std::error_code ec;
    std::string rootText = CAppConst::AssetBundleRootPath();
    while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
    fs::path root = fs::weakly_canonical(rootText, ec);
    fs::path file = fs::weakly_canonical(path, ec);
    if (ec) return;
    // With root "/d/quon", "/d/quon/lua/a" gives "lua/a" and is marked, while "/d/data/x" gives
    // "../data/x" and is ignored.
    fs::path rel = file.lexically_relative(root);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return;
    // The generic form uses "/" on every platform, as the listed names do.
    Mark(rel.generic_string());
}

void ClearAll() {
    std::error_code ec;
    // The error code overload keeps a missing list from throwing.
    fs::remove(ListPath(), ec);
}

int VerifyStoredFiles() {
    const std::string root = CAppConst::AssetBundleRootPath();
    // Starts from the names already marked, so the save below adds to them instead of replacing
    // them.
    auto marked = Load();
    int differ = 0;
    for (const std::string& line : Lines(ReadAll(root + "files.txt"))) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string name = line.substr(0, bar);
        // For "a.lua|ABC|12" the bars are at 5 and 9, so 9 - 5 - 1 = 3 characters are taken:
        // "ABC". Without a second bar the length becomes huge and substr takes the rest of the
        // line.
        std::string md5 = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
        if (name == "files.txt" || name == "version.txt") continue;
        // Stays empty when hashing throws, so an unreadable file does not match its listed digest
        // and is marked.
        std::string actual;
        try {
            actual = CUtility::Md5file(root + name);
        } catch (const std::exception&) {
        }
        // Only the listed digest is lowered; the computed one is compared as Md5file returns it.
        for (char& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (actual == md5) continue;
        ++differ;
        marked.insert(name);
        Platform::Log::Warning("verify: " + name + " differs from files.txt");
    }
    if (differ > 0) Save(marked);
    Platform::Log::Info("verify: " + std::to_string(differ) + " stored files differ from files.txt");
    return differ;
}

}  // namespace Framework::CDamagedFiles
