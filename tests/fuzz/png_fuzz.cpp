// A bundle's png asset, decoded through the bundle's load call.
#include "BundleFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::LoadAssetBytes("image.png", data, size);
    return 0;
}
