// Fuzz target: ReadPngImageOwn, in the file's own layout and widened to
// 32-bit pixels, and the look at its alpha, over arbitrary bytes in a
// memory stream.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)VuDav::PngFileHasAlpha(data, size);
    VuDav::LOADER_STREAM stream;
    VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(data, size, &stream);
    if (mem == nullptr) return 0;
    for (VuDav::IMAGE_LOADER loader : {VuDav::ReadPngImageOwn, VuDav::ReadPngImageOwnARGB8}) {
        VuDav::BASEIMAGE image{};
        VuDav::SeekMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem), 0, VuDav::STREAM_SEEKTYPE_SET);
        if (loader(&stream, &image) == 0) VuDav::ReleaseBaseImage(&image);
    }
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
    return 0;
}
