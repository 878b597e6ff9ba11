// Fuzz target: the platform image loader (the host's imaging component:
// GIF, ICO/CUR, WebP, HEIF/AVIF) over arbitrary bytes in a memory stream.
#include <cstddef>
#include <cstdint>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/wic_factory.h"

#ifdef VUDAV_FUZZ_PLANTED_LEAK
#include <cstdlib>

namespace {
// Built once more with a block of ours dropped at each input, to show that
// the target's leak rules (fuzz/lsan_heif.supp) still report our leaks.
void* volatile g_planted = nullptr;
}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (VuDav::WicImagingFactory == nullptr) VuDav::CreateWicImagingFactory();
    VuDav::LOADER_STREAM stream;
    VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(data, size, &stream);
    if (mem == nullptr) return 0;
    VuDav::BASEIMAGE image{};
    if (VuDav::ReadWicImage(&stream, &image) == 0) VuDav::ReleaseBaseImage(&image);
#ifdef VUDAV_FUZZ_PLANTED_LEAK
    g_planted = std::malloc(24);
    g_planted = nullptr;
#endif
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
    return 0;
}
