// The conversion blit with fuzzed formats, sizes, pitches and rectangles,
// always with the images' sizes given: each image lies in a block of
// exactly pitch x height bytes, so any step outside shows.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vudav/image/base_image.h"
#include "vudav/image/convert_blt.h"

namespace {

// A format from the fixed set, or one built from fuzzed masks.
void PickFormat(fuzz::Input& in, VuDav::COLOR_FORMAT* f) {
    switch (in.U8() % 12) {
        case 0: VuDav::InitARGB8ColorFormat(f); break;
        case 1: VuDav::InitXRGB8ColorFormat(f); break;
        case 2: VuDav::InitFullColorFormat(f); break;
        case 3: VuDav::InitR5G6B5ColorFormat(f); break;
        case 4: VuDav::InitX1R5G5B5ColorFormat(f); break;
        case 5: VuDav::InitPAL8ColorFormat(f, in.U8() & 1); break;
        case 6: VuDav::InitGray8ColorFormat(f); break;
        case 7: VuDav::InitColorFormat(f, 4, 0, 0, 0, 0); break;
        case 8: VuDav::InitColorFormat(f, 0, 0, 0, 0, 0, 1 + in.U8() % 4, (in.U8() & 1) ? 16 : 8, 0); break;
        case 9: VuDav::InitColorFormat(f, 0, 0, 0, 0, 0, 1 + in.U8() % 4, (in.U8() & 1) ? 32 : 16, 1); break;
        default: {
            static const int kDepths[] = {8, 16, 24, 32};
            const int depth = kDepths[in.U8() % 4];
            VuDav::InitColorFormat(f, depth, in.U32(), in.U32(), in.U32(), in.U32());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    VuDav::COLOR_FORMAT dstFormat{}, srcFormat{}, alphaFormat{};
    PickFormat(in, &dstFormat);
    PickFormat(in, &srcFormat);
    const bool withAlpha = in.U8() & 1;
    if (withAlpha) PickFormat(in, &alphaFormat);
    VuDav::CONVERT_BLT_BOUNDS bounds{in.Range(0, 40), in.Range(0, 40), in.Range(0, 40), in.Range(0, 40)};
    const int dstPitch = in.Range(0, 700), srcPitch = in.Range(0, 700), alphaPitch = in.Range(0, 700);
    const host::RECT rect{in.Range(-3, 45), in.Range(-3, 45), in.Range(-3, 45), in.Range(-3, 45)};
    const int dx = in.Range(-3, 45), dy = in.Range(-3, 45);
    const int flags = in.U8();
    const std::uint32_t key = in.U32();
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(dstPitch) * bounds.DestHeight + 1);
    std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * bounds.SrcHeight + 1);
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(alphaPitch) * bounds.SrcHeight + 1);
    const std::vector<std::uint8_t> fill = in.Rest();
    for (std::size_t i = 0; i < src.size() && !fill.empty(); ++i) src[i] = fill[i % fill.size()];
    // The blocks end exactly at pitch x height: the extra byte is cut off.
    dst.pop_back();
    src.pop_back();
    alpha.pop_back();
    VuDav::ConvertColorFormatBlt(dst.data(), dstPitch, &dstFormat, src.data(), srcPitch, &srcFormat,
                                 withAlpha ? alpha.data() : nullptr, alphaPitch, withAlpha ? &alphaFormat : nullptr, dx,
                                 dy, &rect, flags & 1, key, 0, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1,
                                 &bounds);
    return 0;
}
