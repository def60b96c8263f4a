/*
 * Packs a source tree into a resource set: one zip bundle per folder under bundles, a manifest
 * bundle, the lua scripts, version.txt and a files.txt with the MD5 and size of each.
 * PackResourceSet drives it in two halves: source and options are checked first, with a PackError
 * for a refusal, and only then are files written, listed, signed if asked, patched against earlier
 * sets and copied to a server tree. BuildBundleArchive serves both the checks and the output; it
 * feeds ZipWriter sorted entries with a fixed time, so equal input gives equal bytes.
 */
#include "platform/bundle/BundleBuilder.h"

#include <nettle/md5.h>
#include <utf8.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>

#include "platform/bundle/BundleManifest.h"
#include "platform/codec/Codec.h"
#include "platform/bundle/PatchSet.h"

namespace fs = std::filesystem;

namespace Platform {
namespace {

// 1980-01-01 00:00, the earliest zip time: packing twice gives the same bytes.
constexpr zip_uint16_t kDosTime = 0;
// A DOS date is years since 1980 * 512 + month * 32 + day, so 1 January 1980 is 0 + 32 + 1 = 33.
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;
// Used both as a path below the server tree and as part of the address written to the control
// files, so the two stay in step.
constexpr const char* kServerFolder = "quon/quon_yomira_gn2";

struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Also drops the carriage return that a file with Windows line ends leaves on a line read in
// binary mode.
std::string Trim(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
    return s.substr(start);
}

// The name with control characters (and, for a name that is not UTF-8, every byte above 0x7f)
// shown escaped, so a reason stays on one printable line.
std::string Shown(const std::string& name, bool escapeHigh) {
    std::string shown;
    for (unsigned char d : name) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", d);
        const bool escape = d < 0x20 || d == 0x7f || (escapeHigh && d > 0x7f);
        shown += escape ? std::string(hex) : std::string(1, static_cast<char>(d));
    }
    return shown;
}

// Names end up in "|"-separated, line-based lists, in paths and in the bundles' JSON index.
void CheckName(const std::string& what, const std::string& name) {
    for (unsigned char c : name)
        if (c == '|' || c == '\\' || c < 0x20 || c == 0x7f)
            throw PackError(what + " \"" + Shown(name, false) + "\" holds \"|\", a backslash, a control character or a line break");
    // Left unchecked, such a name would make the JSON library throw when the index is written out.
    if (!utf8::is_valid(name.begin(), name.end()))
        throw PackError(what + " \"" + Shown(name, true) + "\" is not UTF-8");
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackError("cannot read " + path.generic_string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw PackError("cannot write " + path.generic_string());
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Regular files below root, as sorted "/"-separated relative paths; dot files are skipped.
std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    // A missing folder counts as an empty one: a source without lua scripts is allowed.
    if (!fs::is_directory(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Keeps the walk out of hidden folders; continue alone would skip the folder but still
            // list what is in it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    // Directory order differs between file systems; sorting makes the pack and its messages
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

bool StoredUncompressed(AssetKind kind, const std::string& path) {
    // Images and Vorbis streams are compressed already; deflating them again only costs time.
    return kind == AssetKind::Sprite || Lower(fs::path(path).extension().string()) == ".ogg";
}

// Builds one archive in memory: Add the entries, then call Finish once. Finish closes the archive,
// so nothing can be added after it.
class ZipWriter {
public:
    ZipWriter() {
        zip_error_t error;
        zip_error_init(&error);
        m_Source = zip_source_buffer_create(nullptr, 0, 0, &error);
        m_Zip = m_Source ? zip_open_from_source(m_Source, ZIP_TRUNCATE, &error) : nullptr;
        zip_error_fini(&error);
        if (!m_Zip) throw PackError("cannot create a zip archive in memory");
        // zip_close gives up the archive's hold on the source; this extra one keeps the buffer
        // alive for Finish to read back, and the destructor releases it.
        zip_source_keep(m_Source);
    }
    ~ZipWriter() {
        if (m_Zip) zip_discard(m_Zip);
        if (m_Source) zip_source_free(m_Source);
    }
    void Add(const std::string& name, std::vector<uint8_t> bytes, bool store) {
        // Growing m_Keep moves the inner vectors but not their heap blocks, so pointers given to
        // libzip earlier stay valid.
        m_Keep.push_back(std::move(bytes));
        auto& data = m_Keep.back();
        zip_source_t* source = zip_source_buffer(m_Zip, data.data(), data.size(), 0);
        const zip_int64_t index = source ? zip_file_add(m_Zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // Once added, a source belongs to the archive; it is ours to free only when adding
            // failed.
            if (source) zip_source_free(source);
            throw PackError("cannot add " + name + " to a bundle");
        }
        const auto i = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(m_Zip, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        // libzip would otherwise stamp the current time, and two packs of the same tree would
        // differ.
        zip_file_set_dostime(m_Zip, i, kDosTime, kDosDate, 0);
    }
    std::vector<uint8_t> Finish() {
        if (zip_close(m_Zip) != 0) throw PackError(std::string("cannot write a bundle: ") + zip_strerror(m_Zip));
        // A successful zip_close has freed the handle, so the destructor must not discard it.
        m_Zip = nullptr;
        std::vector<uint8_t> out;
        if (zip_source_open(m_Source) != 0) throw PackError("cannot read back a bundle");
        zip_source_seek(m_Source, 0, SEEK_END);
        out.resize(static_cast<size_t>(zip_source_tell(m_Source)));
        zip_source_seek(m_Source, 0, SEEK_SET);
        if (!out.empty()) zip_source_read(m_Source, out.data(), out.size());
        zip_source_close(m_Source);
        return out;
    }

private:
    zip_source_t* m_Source = nullptr;
    zip_t* m_Zip = nullptr;
    std::vector<std::vector<uint8_t>> m_Keep;  // libzip reads the data when the archive closes
};

// One folder under bundles. The lower-case name is the key in the map, the archive's file name and
// the form dependencies take; folder is needed to find the files on a case-sensitive disk.
struct SourceBundle {
    std::string folder;  // as on disk
    std::string name;    // lower case
    std::vector<std::string> directDeps;
    std::vector<std::string> files;
};

// Reads one bundle name per line, in any letter case, keeping the order and dropping blank lines
// and repeats. A missing file means no dependencies. known must already hold every bundle, or a
// dependency on one added later would be refused.
std::vector<std::string> ReadDeps(const fs::path& file, const std::map<std::string, SourceBundle>& known,
                                  const std::string& owner) {
    std::vector<std::string> deps;
    if (!fs::exists(file)) return deps;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty()) continue;
        CheckName("dependency", line);
        const std::string dep = Lower(line);
        if (!known.count(dep)) throw PackError("bundle " + owner + " depends on unknown bundle " + line);
        if (std::find(deps.begin(), deps.end(), dep) == deps.end()) deps.push_back(dep);
    }
    return deps;
}

std::vector<BundleSourceFile> SourceFiles(const fs::path& bundleRoot, const SourceBundle& bundle) {
    std::vector<BundleSourceFile> files;
    for (const auto& file : bundle.files) files.push_back({file, ReadFile(bundleRoot / bundle.folder / file)});
    return files;
}

// Depth-first walk that marks a bundle 1 while it is on the current path and 2 once all below it
// is done; meeting a 1 again closes a cycle. With a needing b, b needing c and c needing b, walk
// is a, b, c and the message reads b -> c -> b. A bundle that lists itself is caught the same way.
void CheckAcyclic(const std::map<std::string, SourceBundle>& bundles) {
    std::map<std::string, int> state;  // 1 on the walk, 2 done
    std::vector<std::string> walk;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        state[name] = 1;
        walk.push_back(name);
        for (const auto& dep : bundles.at(name).directDeps) {
            if (state[dep] == 1) {
                std::string cycle;
                for (auto it = std::find(walk.begin(), walk.end(), dep); it != walk.end(); ++it) cycle += *it + " -> ";
                throw PackError("dependency cycle: " + cycle + dep);
            }
            if (state[dep] == 0) visit(dep);
        }
        walk.pop_back();
        state[name] = 2;
    };
    for (const auto& [name, bundle] : bundles)
        if (state[name] == 0) visit(name);
}

// Direct dependencies first, each followed by its own, depth first; every bundle once.
std::vector<std::string> CompleteDeps(const std::map<std::string, SourceBundle>& bundles, const std::string& name) {
    // For a needing b and c, both of which need d, the result is b, d, c. CheckAcyclic has run
    // before, so the bundle's own name cannot turn up in its list.
    std::vector<std::string> out;
    std::function<void(const std::string&)> add = [&](const std::string& of) {
        for (const auto& dep : bundles.at(of).directDeps) {
            if (std::find(out.begin(), out.end(), dep) != out.end()) continue;
            out.push_back(dep);
            add(dep);
        }
    };
    add(name);
    return out;
}

void CheckVersion(const std::string& version) {
    static const std::regex kForm(R"(\d+\.\d+\.\d+\.\d+)");
    if (!std::regex_match(version, kForm)) throw PackError("version \"" + version + "\" is not four dot-separated numbers");
}

constexpr const char* kListSignature = "files.txt.sig";
// Written with a signature: the SHA-256 of the list and of every listed file, and its signature.
// The app's update reads this format ("quon files.sha256 1", "files.txt|HEX", "name|HEX"...).
constexpr const char* kDigests = "files.sha256";
constexpr const char* kDigestsSignature = "files.sha256.sig";

// Compares component by component, so out2 is not inside out, and a folder counts as inside
// itself. Links and dot parts are resolved first; the tail of a path need not exist yet, as OUT
// may be new.
bool Inside(const fs::path& path, const fs::path& folder) {
    const fs::path a = fs::weakly_canonical(fs::absolute(path)), b = fs::weakly_canonical(fs::absolute(folder));
    auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// OUT must not be the source itself or lie where the packer reads, or it would pack its own
// output; a non-empty OUT must be an earlier pack's, whose stale files the pack may remove.
void CheckOutputFolder(const fs::path& source, const fs::path& output) {
    if (Inside(source, output)) throw PackError("OUT " + output.generic_string() + " holds the source tree");
    for (const char* read : {"lua", "bundles"})
        if (Inside(output, source / read))
            throw PackError("OUT " + output.generic_string() + " lies in the source's " + read +
                            "/: the pack would read its own output");
    std::error_code ec;
    if (fs::is_directory(output, ec) && !fs::is_empty(output, ec) && !fs::exists(output / "files.txt", ec))
        throw PackError("OUT " + output.generic_string() +
                        " is not empty and holds no earlier pack (no files.txt): pack into an empty or new folder");
}

// The files an earlier pack listed in OUT (empty when there is none).
std::vector<std::string> EarlierPack(const fs::path& output) {
    std::vector<std::string> files;
    std::ifstream in(output / "files.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // A line such as lua/main.lua|HEX|120 gives lua/main.lua.
        const std::string name = line.substr(0, line.find('|'));
        // Only names the packer itself could have written: nothing outside OUT.
        if (!name.empty() && name.find("..") == std::string::npos && name[0] != '/') files.push_back(name);
    }
    return files;
}

// Removes what the earlier pack wrote and the new one did not, then folders left empty.
void RemoveStale(const fs::path& output, const std::vector<std::string>& earlier, const std::vector<std::string>& now) {
    std::error_code ec;
    for (const auto& name : earlier) {
        if (std::find(now.begin(), now.end(), name) != now.end()) continue;
        fs::remove(output / name, ec);
        // After removing lua/ui/old.lua this tries lua/ui, then lua, and stops at OUT itself.
        for (fs::path folder = (output / name).parent_path(); Inside(folder, output) && folder != output;
             folder = folder.parent_path())
            if (!fs::remove(folder, ec)) break;  // not empty (or gone): stop there
    }
}

// Trailing slashes are dropped so that joining with a slash gives just one; an address of slashes
// alone becomes empty, which CheckServerTree refuses.
std::string BaseAddress(const ServerTreeOptions& server) {
    std::string base = server.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Checked before anything is written, so a refused pack leaves no half-written tree behind.
void CheckServerTree(const ServerTreeOptions& server) {
    const std::string base = BaseAddress(server);
    if (base.empty()) throw PackError("--base-url is empty");
    CheckName("base address", base);
    CheckName("app address", server.appUrl);
    for (const auto& review : server.reviewVersions) {
        CheckName("review version", review);
        // The review version becomes part of a file name in the server folder, so a slash or two
        // dots could lead the write elsewhere; CheckName has already refused a backslash.
        if (review.empty() || review.find('/') != std::string::npos || review.find("..") != std::string::npos)
            throw PackError("review version \"" + review + "\" cannot name a file");
    }
}

// A rollout goes beside a release: the tree must announce one, older than the rollout.
void CheckRollout(const ServerTreeOptions& server, const std::string& version) {
    if (server.rolloutPercent == 0) return;
    if (server.rolloutPercent < 1 || server.rolloutPercent > 100)
        throw PackError("--rollout takes a percentage from 1 to 100, not " + std::to_string(server.rolloutPercent));
    const fs::path control = fs::path(server.tree) / kServerFolder / "update_control.txt";
    // The first line of the control file is the announced version, as WriteServerTree writes it.
    std::ifstream in(control, std::ios::binary);
    std::string current;
    if (!in || !std::getline(in, current) || Trim(current).empty())
        throw PackError("--rollout needs a server tree that announces a current version (" + control.string() +
                        "); pack the first release without --rollout");
    current = Trim(current);
    if (current == version) throw PackError("--rollout: version " + version + " is the one the tree announces already");
}

// Copies the finished set from OUT to the version's folder below res and announces it. With a
// rollout only rollout.txt is written and update_control.txt keeps naming the current version;
// without one, update_control.txt is rewritten for the new version.
void WriteServerTree(const ServerTreeOptions& server, const std::string& version, const fs::path& output,
                     const std::vector<std::string>& files, bool signedList, const std::vector<std::string>& patchFiles) {
    const fs::path folder = fs::path(server.tree) / kServerFolder;
    const std::string resources = BaseAddress(server) + "/" + kServerFolder + "/res/" + version;
    const std::string control = version + "\n" + version + "\n" + resources + "\n" + resources + "\n" + server.appUrl +
                                "\n" + server.appUrl + "\n";
    const fs::path rollout = folder / "rollout.txt";
    if (server.rolloutPercent > 0) {
        WriteFile(rollout, Bytes(version + "\n" + resources + "\n" + std::to_string(server.rolloutPercent) + "\n"));
    } else {
        std::ifstream in(rollout, std::ios::binary);
        std::string rolled;
        // A rollout of some other version is left running; only one of the version now being
        // released is over.
        const bool over = in && std::getline(in, rolled) && Trim(rolled) == version;
        // Closed first, since Windows may refuse to delete a file that is still open.
        in.close();
        std::error_code ec;
        if (over) fs::remove(rollout, ec);  // the rollout's set is released to everyone
        WriteFile(folder / "update_control.txt", Bytes(control));
    }
    for (const auto& review : server.reviewVersions) WriteFile(folder / ("review" + review + ".txt"), Bytes("1"));
    const fs::path res = folder / "res" / version;
    for (const auto& file : files) WriteFile(res / file, ReadFile(output / file));
    WriteFile(res / "files.txt", ReadFile(output / "files.txt"));
    if (signedList)
        for (const char* name : {kListSignature, kDigests, kDigestsSignature}) WriteFile(res / name, ReadFile(output / name));
    std::error_code ec;
    // Packing the same version again must not leave patches from the previous run beside the new
    // files.
    fs::remove(res / kPatchListName, ec);
    fs::remove_all(res / kPatchFolderName, ec);
    for (const auto& file : patchFiles) WriteFile(res / file, ReadFile(output / file));
}

}  // namespace

std::string Md5Hex(const std::vector<uint8_t>& bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), bytes.data());
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    // High half first, so the byte 0x3f becomes 3f; the 16 bytes give 32 lower-case digits.
    for (uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Sorts the files so the caller's order does not matter, writes the index first, then the files
// under their own paths. extraEntries give further names to files in the list; they bring no data,
// so an entry naming some other file could not be loaded. They follow the file entries in the
// index, and Bundle::Find prefers the earlier one.
std::vector<uint8_t> BuildBundleArchive(const std::string& bundleName, std::vector<BundleSourceFile> files,
                                        const std::vector<BundleEntry>& extraEntries, BundleCompression compression) {
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    nlohmann::ordered_json index;
    index["format"] = BundleFormat::kVersion;
    index["name"] = bundleName;
    index["assets"] = nlohmann::ordered_json::array();
    for (const auto& file : files)
        index["assets"].push_back({{"name", AssetNameForFile(file.path)},
                                   {"kind", AssetKindName(AssetKindForFile(file.path))},
                                   {"file", file.path}});
    for (const auto& entry : extraEntries)
        index["assets"].push_back({{"name", entry.name}, {"kind", AssetKindName(entry.kind)}, {"file", entry.file}});
    ZipWriter zip;
    const bool storeAll = compression == BundleCompression::Stored;
    zip.Add(BundleFormat::kIndexEntry, Bytes(index.dump(1) + "\n"), storeAll);
    for (auto& file : files) {
        const bool store = storeAll || StoredUncompressed(AssetKindForFile(file.path), file.path);
        zip.Add(file.path, std::move(file.bytes), store);
    }
    return zip.Finish();
}

// A failed pack is reported, not thrown: exceptions derived from std::exception end up in
// result.error, and ok is set only once everything is written. The first check that fails ends the
// run, so one reason is given at a time.
PackResult PackResourceSet(const PackOptions& options) {
    PackResult result;
    try {
        const fs::path source(options.source);
        const fs::path output(options.output);
        if (!fs::is_directory(source)) throw PackError("source folder " + options.source + " does not exist");

        std::string version;
        if (options.version) version = *options.version;
        else if (fs::exists(source / "version.txt")) {
            auto bytes = ReadFile(source / "version.txt");
            version = Trim(std::string(bytes.begin(), bytes.end()));
        } else throw PackError("no version: give --version or write " + (source / "version.txt").generic_string());
        CheckVersion(version);

        std::map<std::string, SourceBundle> bundles;
        const fs::path bundleRoot = source / "bundles";
        if (fs::is_directory(bundleRoot)) {
            std::vector<std::string> folders;
            for (const auto& item : fs::directory_iterator(bundleRoot))
                if (item.is_directory() && item.path().filename().string()[0] != '.')
                    folders.push_back(item.path().filename().string());
            std::sort(folders.begin(), folders.end());
            // Records every name first, with empty lists; dependencies can be checked only against
            // the full map and are filled in by the next loop.
            for (const auto& folder : folders) {
                CheckName("bundle name", folder);
                const std::string name = Lower(folder);
                // Bundle files get the lower-case name, so UI and ui would write to the same file.
                if (auto it = bundles.find(name); it != bundles.end())
                    throw PackError("bundle names differ only in letter case: " + it->second.folder + " and " + folder);
                // Bundles are written straight into OUT, where these names are taken by the
                // packer's own files and folders.
                if (name == BundleFormat::kManifestFile || name == "lua" || name == "files.txt" || name == "version.txt" ||
                    name == kPatchListName || name == kPatchFolderName)
                    throw PackError("bundle name " + folder + " is reserved for the resource set");
                bundles[name] = SourceBundle{folder, name, {}, {}};
            }
        }
        for (auto& [name, bundle] : bundles) {
            const fs::path folder = bundleRoot / bundle.folder;
            bundle.directDeps = ReadDeps(folder / "deps.txt", bundles, bundle.folder);
            // Loads go by name and kind and the earliest entry wins, so of two files with the same
            // pair the second could not be reached.
            std::set<std::pair<std::string, AssetKind>> seen;
            for (const auto& file : ListFiles(folder)) {
                // Only the one at the top of the bundle; a deps.txt in a subfolder is packed like
                // other files.
                if (file == "deps.txt") continue;
                CheckName("file name", file);
                // The archive would otherwise need two entries of that name, the packer's index
                // and this file.
                if (file == BundleFormat::kIndexEntry) throw PackError("file name " + file + " is reserved in bundles");
                if (!seen.insert({AssetNameForFile(file), AssetKindForFile(file)}).second)
                    throw PackError("bundle " + bundle.folder + " has two " + AssetKindName(AssetKindForFile(file)) +
                                    " assets named " + AssetNameForFile(file));
                bundle.files.push_back(file);
            }
        }
        CheckAcyclic(bundles);
        // Every refusal comes before the first write: a refused pack must not leave a set whose
        // files no longer match the files.txt of an earlier pack.
        const std::vector<std::string> scripts = ListFiles(source / "lua");
        for (const auto& file : scripts) CheckName("script file name", file);
        if (options.serverTree) CheckServerTree(*options.serverTree);
        if (options.serverTree) CheckRollout(*options.serverTree, version);
        CheckOutputFolder(source, output);
        for (const auto& folder : options.previous) {
            if (!fs::is_regular_file(fs::path(folder) / "files.txt"))
                throw PackError("--previous " + folder + " holds no resource set (no files.txt)");
            // Compares the folders on disk, not their spelling. The exists test comes first
            // because equivalent reports an error for a missing path.
            if (fs::exists(output) && fs::equivalent(folder, output))
                throw PackError("--previous " + folder + " is OUT itself, which the pack replaces: give a copy of it");
        }
        if (options.checkFile) {
            // Bundles built for the checks, each at most once and only when a check asks for it.
            // try_emplace puts a null in first, so one that fails to open is remembered as null
            // and not built again.
            std::map<std::string, BundlePtr> built;
            const BundleLookup treeBundles = [&](const std::string& name) -> BundlePtr {
                const auto found = bundles.find(name);
                if (found == bundles.end()) return nullptr;
                auto [it, first] = built.try_emplace(name);
                std::string error;
                if (first) it->second = Bundle::Open(name, BuildBundleArchive(name, SourceFiles(bundleRoot, found->second)), error);
                return it->second;
            };
            auto check = [&](const std::string& path, const fs::path& file) {
                const std::string reason = options.checkFile(path, ReadFile(file), treeBundles);
                if (!reason.empty()) throw PackError(path + ": " + reason);
            };
            for (const auto& file : scripts) check("lua/" + file, source / "lua" / file);
            for (const auto& [name, bundle] : bundles)
                for (const auto& file : bundle.files)
                    check("bundles/" + bundle.folder + "/" + file, bundleRoot / bundle.folder / file);
        }
        // Read now, because files.txt is about to be replaced and RemoveStale needs the old list.
        const std::vector<std::string> earlier = EarlierPack(output);

        std::vector<std::string> written;
        BundleManifest manifest;
        for (const auto& [name, bundle] : bundles) {
            manifest.Add(name, CompleteDeps(bundles, name));
            WriteFile(output / name, BuildBundleArchive(name, SourceFiles(bundleRoot, bundle)));
            written.push_back(name);
        }
        // The manifest is packed as a bundle with one JSON asset, so Bundle::Open can read it like
        // the others.
        WriteFile(output / BundleFormat::kManifestFile,
                  BuildBundleArchive(BundleFormat::kManifestFile, {{std::string(BundleFormat::kManifestAsset) + ".json",
                                                                    Bytes(manifest.ToJson())}}));
        written.push_back(BundleFormat::kManifestFile);
        for (const auto& file : scripts) {
            WriteFile(output / "lua" / file, ReadFile(source / "lua" / file));
            written.push_back("lua/" + file);
        }
        WriteFile(output / "version.txt", Bytes(version));
        written.push_back("version.txt");
        std::sort(written.begin(), written.end());

        std::string list, digests;
        for (const auto& file : written) {
            // Read back from OUT, so the list describes the bytes on disk; a bundle of 5120 bytes
            // gives a line like ui|HEX|5120.
            const auto bytes = ReadFile(output / file);
            list += file + "|" + Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
            if (options.signList) digests += file + "|" + Codec::Sha256Hex(bytes) + "\n";
        }
        // files.txt does not list itself; in a signed pack its own hash opens the entries of
        // files.sha256.
        WriteFile(output / "files.txt", Bytes(list));
        RemoveStale(output, earlier, written);
        std::error_code ec;
        // Signatures of an earlier list must not stay.
        for (const char* name : {kListSignature, kDigests, kDigestsSignature}) fs::remove(output / name, ec);
        if (options.signList) {
            // The hash of the list comes first, then those of the files, so the one signature over
            // this text covers the whole set.
            digests = "quon files.sha256 1\nfiles.txt|" + Codec::Sha256Hex(Codec::AsBytes(list)) + "\n" + digests;
            WriteFile(output / kListSignature, Bytes(options.signList(list)));
            WriteFile(output / kDigests, Bytes(digests));
            WriteFile(output / kDigestsSignature, Bytes(options.signList(digests)));
        }
        // Runs on the finished OUT, after the last change to the listed files. Patch files are not
        // in written; they reach the server tree through patches.files.
        const PatchSetResult patches = WritePatchSet(output, options.previous);
        if (options.serverTree)
            WriteServerTree(*options.serverTree, version, output, written, bool(options.signList), patches.files);
        result.patches = patches.patches;
        result.patchBytes = patches.patchBytes;
        result.patchedWholeBytes = patches.wholeBytes;
        result.ok = true;
        result.files = std::move(written);
    } catch (const PackError& e) {
        result.error = e.what();
    } catch (const std::exception& e) {
        // Filesystem and other library failures: still one line of reason, never an abort.
        result.error = e.what();
        std::replace(result.error.begin(), result.error.end(), '\n', ' ');
    }
    return result;
}

}  // namespace Platform
