// The app package's files.txt: the names extraction copies, each checked before it becomes a path.
#include "FuzzSupport.h"
#include "hotupdate/CResourceList.h"

using Framework::CResourceList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = CResourceList::SplitLines(Fuzz::Text(data, size));
    std::string error;
    if (auto names = CResourceList::ParsePackagedNames(lines, error)) {
        for (const auto& name : *names)
            if (!CResourceList::CheckName(name).empty()) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
