// rollout.txt as the version check reads it: what is accepted has a version, an http or https
// base address and a percentage from 1 to 100, and reads back the same from its own text.
#include "FuzzSupport.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(Fuzz::Text(data, size));
    std::string error;
    auto rollout = Framework::CRollout::Parse(text, error);
    if (!rollout) return 0;
    if (!Framework::CVersion::Parse(rollout->version) || rollout->percent < 1 || rollout->percent > 100 ||
        !(rollout->baseUrl.starts_with("http://") || rollout->baseUrl.starts_with("https://")))
        __builtin_trap();
    auto again = Framework::CRollout::Parse(rollout->Text(), error);
    if (!again || again->version != rollout->version || again->baseUrl != rollout->baseUrl ||
        again->percent != rollout->percent)
        __builtin_trap();
    return 0;
}
