// Fuzz target: the whole loader chain with each load-time step, the first
// input byte choosing mirror, premultiply and the DIB result.
#include <cstddef>
#include <cstdint>

#include "vudav/image/base_image.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    VuDav::LOAD_BASEIMAGE_PARAM param;
    VuDav::InitLoadBaseImageParam(&param);
    param.ConvertPremultipliedAlpha = flags & 1;
    param.TransColorFlag = (flags >> 1) & 1;
    param.TransparentColor = 0xFF00FF;
    VuDav::BASEIMAGE image{};
    void* info = nullptr;
    void* pixels = nullptr;
    const int dib = (flags >> 3) & 1;
    if (VuDav::DecodeImageSource(&param, nullptr, data + 1, size - 1, 1, dib, (flags >> 2) & 1, 0, &image, &info,
                                 &pixels) == 0) {
        if (dib) {
            // The DIB's pixels are a block of their own or the image's.
            VuDav::FreeGraphicsMemory(pixels);
            VuDav::FreeGraphicsMemory(info);
        } else {
            VuDav::ReleaseBaseImage(&image);
        }
    }
    return 0;
}
