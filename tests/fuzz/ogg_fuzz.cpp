// A bundle's ogg asset, decoded through the bundle's load call.
#include "BundleFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::LoadAssetBytes("sound.ogg", data, size);
    return 0;
}
