// The combination animation's page records (its settings in page data), played on a page.
#include "ComponentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::RunComponent("CCombinationAnimation", data, size);
    return 0;
}
