#include "platform/render/PngFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

// Rows are deflated by zlib: several times faster than the encoder's own deflate.
static unsigned char* DeflateWithZlib(unsigned char* data, int length, int* outLength, int quality) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));  // the encoder frees it with free()
    if (!out) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(length), std::min(quality, 6)) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

// Static linkage keeps these copies of the encoder and decoder private to this file.
#define STBIW_ZLIB_COMPRESS DeflateWithZlib
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace Platform {

static_assert(sizeof(Rgba8) == 4, "regions are handed to the codec as RGBA bytes");

bool WritePng(const std::string& path, const PixelRegion& pixels, std::string* error) {
    if (pixels.Empty() || pixels.width <= 0 || pixels.height <= 0) {
        if (error) *error = "no pixels";
        return false;
    }
    // The last region row is the top of the image: write rows from there with a negative stride.
    const auto* top = reinterpret_cast<const unsigned char*>(&pixels.pixels[static_cast<size_t>(pixels.height - 1) * pixels.width]);
    std::string bytes;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    stbi_write_force_png_filter = 1;  // "sub" on every row: nearly as small, far cheaper than trying all five
    if (!stbi_write_png_to_func(append, &bytes, pixels.width, pixels.height, 4, top, -pixels.width * 4)) {
        if (error) *error = "the PNG encoder failed";
        return false;
    }
    const std::filesystem::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return true;
    if (error) *error = "cannot write the file";
    return false;
}

PixelRegion ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PixelRegion region;
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                          &width, &height, &channels, 4);
    if (!rgba) return region;
    region.width = width;
    region.height = height;
    region.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)  // file rows from the top, region rows from the bottom
        std::memcpy(&region.pixels[static_cast<size_t>(height - 1 - y) * width], rgba + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(width) * 4);
    stbi_image_free(rgba);
    return region;
}

}  // namespace Platform
