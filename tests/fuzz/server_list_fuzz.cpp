// The update server's files.txt: split into lines and parsed with every name checked, as the
// version check reads it; the local list's digests from the same text.
#include "FuzzSupport.h"
#include "hotupdate/CResourceList.h"

using Framework::CResourceList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = CResourceList::SplitLines(Fuzz::Text(data, size));
    std::string error;
    if (auto entries = CResourceList::ParseServerList(lines, error)) {
        int64_t total = 0;
        for (const auto& entry : *entries) {
            if (!CResourceList::CheckName(entry.name).empty() || entry.md5.size() != 32 || entry.size < 0)
                __builtin_trap();  // the parser let through what it promises to refuse
            total += entry.size;
        }
        if (total >= Framework::kMaxListedSize) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    CResourceList::LocalDigests(lines);
    return 0;
}
