// The version texts the update compares: the first line is the local version, the rest the
// server's (each read as the version check reads it).
#include "FuzzSupport.h"
#include "hotupdate/CResourceList.h"

using Framework::CVersion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = Fuzz::Text(data, size);
    const size_t split = text.find('\n');
    const std::string_view local = text.substr(0, split);
    const std::string_view server = split == std::string_view::npos ? std::string_view{} : text.substr(split + 1);
    auto a = CVersion::Parse(local);
    auto b = CVersion::Parse(server);
    if (a && b) {
        // The rule compares the parsed values: one version is never both newer and older.
        const bool newer = b->major > a->major || (b->major == a->major && b->build > a->build);
        const bool older = a->major > b->major || (a->major == b->major && a->build > b->build);
        if (newer && older) __builtin_trap();
    }
    return 0;
}
