// Block-compressed images of fuzzed kind and size decoded to A8R8G8B8.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "vudav/image/base_image.h"
#include "vudav/image/dxt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    VuDav::BASEIMAGE image{};
    image.ColorFormat.Kind = static_cast<std::uint8_t>(1 + in.U8() % 7);  // DXT1-DXT5, BC7 and its sRGB form
    image.Width = in.Range(0, 70);
    image.Height = in.Range(0, 70);
    image.CubeFlag = (in.U8() & 1) ? 6 : 0;
    image.MipCount = in.Range(0, 3);
    // The block the image's kind, size, faces and mips call for, as a loader gives it.
    const std::int64_t face = VuDav::GetBaseImageFaceStorageSize(&image);
    if (face < 0) return 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(face) * (image.CubeFlag ? 6 : 1) + 1, 0);
    const std::vector<std::uint8_t> rest = in.Rest();
    if (!rest.empty()) std::memcpy(pixels.data(), rest.data(), std::min(rest.size(), pixels.size()));
    image.Pixels = pixels.data();
    if (VuDav::DecodeBlockCompressedBaseImage(&image, 0) == 0 && image.Pixels != pixels.data())
        VuDav::ReleaseBaseImage(&image);
    return 0;
}
