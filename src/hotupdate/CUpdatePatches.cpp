/*
 * Reads the list of patches and rebuilds a new file from a stored one plus a patch. Parsing yields
 * entries with lower-case digests, from which the patch address is built. Applying streams the
 * result through a running digest into a sink, and the file variant wraps that with a sink that
 * writes to disk. Failures come back as text, with an empty string meaning success.
 */
#include "hotupdate/CUpdatePatches.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "hotupdate/CResourceList.h"
#include "platform/codec/Patch.h"

namespace Framework {

std::optional<std::vector<CPatchEntry>> CUpdatePatches::Parse(std::string_view text, std::string& error) {
    std::vector<CPatchEntry> entries;
    size_t number = 0;
    for (const std::string& raw : CResourceList::SplitLines(text)) {
        // Blank lines count too, so the number matches the text.
        ++number;
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Tested before adding, so exactly kMaxLines entries pass and one more fails the whole
        // list. Blank lines do not use up the limit.
        if (entries.size() == kMaxLines) {
            error = "more than " + std::to_string(kMaxLines) + " lines";
            return std::nullopt;
        }
        auto f = CResourceList::SplitFields(line);
        if (f.size() != 5) {
            error = where + "not five fields";
            return std::nullopt;
        }
        if (std::string why = CResourceList::CheckName(f[0]); !why.empty()) {
            error = where + why;
            return std::nullopt;
        }
        if (!CResourceList::IsMd5(f[1]) || !CResourceList::IsMd5(f[2]) || !CResourceList::IsMd5(f[4])) {
            error = where + "a digest is not 32 hexadecimal digits";
            return std::nullopt;
        }
        // Unlike the size in a resource list, this one is not trimmed, so white space around it is
        // refused.
        int64_t size = 0;
        auto [end, ec] = std::from_chars(f[3].data(), f[3].data() + f[3].size(), size);
        if (ec != std::errc() || end != f[3].data() + f[3].size() || size < 1 || size > kMaxListedSize) {
            error = where + "the patch size is not a number of bytes from 1 to 2^53";
            return std::nullopt;
        }
        // Copies the fields, since they are views into a line that ends with this loop pass.
        // Repeated names are kept: one file can have patches from several old digests.
        entries.push_back({std::string(f[0]), CResourceList::Lower(f[1]), CResourceList::Lower(f[2]), size, CResourceList::Lower(f[4])});
    }
    return entries;
}

std::string CUpdatePatches::PathOf(const CPatchEntry& entry) { return "patches/" + entry.oldMd5 + "-" + entry.newMd5; }

std::string CUpdatePatches::Apply(Platform::Codec::ByteView old, Platform::Codec::ByteView patch, int64_t size,
                                  const std::string& md5, const Sink& sink) {
    // A negative size would turn into a huge one in the unsigned cast below.
    if (size < 0) return "negative size";
    Platform::Codec::Md5Stream digest;
    std::string error;
    const bool ok = Platform::Patch::Apply(old, patch, static_cast<uint64_t>(size),
                                           [&](Platform::Codec::ByteView chunk, std::string& sinkError) {
                                               // The digest covers the same pieces the sink gets,
                                               // but the verdict comes only after the last one. The
                                               // caller must discard what its sink took when an
                                               // error is returned.
                                               digest.Update(chunk);
                                               return sink(chunk, sinkError);
                                           },
                                           error);
    if (!ok) return error;
    const std::string got = digest.FinishHex();
    if (got != CResourceList::Lower(md5)) return "result md5 " + got + " does not match the list's " + md5;
    return "";
}

// Needs outPath to differ from oldPath, because a failed attempt deletes outPath.
std::string CUpdatePatches::ApplyFile(const std::string& oldPath, const std::string& oldMd5,
                                      Platform::Codec::ByteView patch, int64_t size, const std::string& md5,
                                      const std::string& outPath) {
    std::error_code ec;
    std::string old;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(oldPath.c_str(), "rb"), &std::fclose);
        const auto length = in ? std::filesystem::file_size(oldPath, ec) : 0;
        if (!in || ec) return "cannot read the stored file";
        old.resize(length);
        // A short read counts as failure, so a file that shrank after its size was taken is not
        // patched.
        if (std::fread(old.data(), 1, old.size(), in.get()) != old.size()) return "cannot read the stored file";
    }
    const auto oldBytes = Platform::Codec::AsBytes(old);
    std::string error;
    {
        // The inner scope closes the output before it is removed or handed back to the caller.
        std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(outPath.c_str(), "wb"), &std::fclose);
        if (!out) return "cannot write " + outPath;
        error = Apply(oldBytes, patch, size, md5, [&](Platform::Codec::ByteView chunk, std::string& why) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) == chunk.size()) return true;
            why = "cannot write " + outPath;
            return false;
        });
        // Pushes out the buffered tail while an error can still be reported; the result of the
        // closing fclose is dropped by the pointer.
        if (error.empty() && std::fflush(out.get()) != 0) error = "cannot write " + outPath;
    }
    if (error.empty()) return "";
    // The outcome in ec is ignored so that the first reason is the one returned.
    std::filesystem::remove(outPath, ec);
    // Only now is the stored file's own digest worth its cost: it says why the result is wrong.
    if (Platform::Codec::Md5Hex(oldBytes) != CResourceList::Lower(oldMd5)) return "the stored file changed on disk (" + error + ")";
    return error;
}

}  // namespace Framework
