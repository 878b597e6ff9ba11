// Fuzz target: the platform image loader (the host's imaging component:
// GIF, ICO/CUR, WebP, HEIF/AVIF) over arbitrary bytes in a memory stream.
#include <cstddef>
#include <cstdint>

#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/wic_factory.h"

namespace {
// Built once more with the decoded picture never released, to show that
// the target's leak rules (fuzz/lsan_heif.supp) still report our leaks.
#ifdef VUDAV_FUZZ_PLANTED_LEAK
constexpr bool kPlantedLeak = true;
#else
constexpr bool kPlantedLeak = false;
#endif
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (VuDav::WicImagingFactory == nullptr) VuDav::CreateWicImagingFactory();
    VuDav::LOADER_STREAM stream;
    VuDav::MEMORY_STREAM* mem = VuDav::OpenLoaderMemStream(data, size, &stream);
    if (mem == nullptr) return 0;
    VuDav::BASEIMAGE image{};
    if (VuDav::ReadWicImage(&stream, &image) == 0 && !kPlantedLeak) VuDav::ReleaseBaseImage(&image);
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
    return 0;
}
