// A whole bundle file: the zip container, its index and every asset in it.
#include "BundleFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::LoadBundleBytes(data, size);
    return 0;
}
