// Fuzzes the platform movie players' portable readers: media types and
// samples through the graph renderer, and decoded buffers and lengths
// through the second framework's plane-layout step and copy.
//
// Input: byte 0 picks the road (even: renderer, odd: layout).
// Renderer: byte 1 the subtype, byte 2 flags (bit 0 a shader device, bit 1
// the wrong major type, bit 2 the wrong format type, bit 3 a cut format
// block, bit 4 no format block), bytes 3-10 biWidth and biHeight
// (little-endian; values a movie could have are folded into 1-300), then
// the format block's tail (the RGB8 palette) and the samples' bytes.
// Layout: bytes 1-4 the width and height (16 bits each, folded into
// 0-1023), the rest the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/test_support/byte_media_sample.h"
#include "vudav/media/media_types.h"
#include "vudav/movie/platform_mf.h"
#include "vudav/movie/platform_render.h"

namespace {

const VuDav::MEDIA_GUID* const kFuzzSubtypes[] = {
    &VuDav::MEDIASUBTYPE_RGB24, &VuDav::MEDIASUBTYPE_RGB32,  &VuDav::MEDIASUBTYPE_YV12,
    &VuDav::MEDIASUBTYPE_NV12,  &VuDav::MEDIASUBTYPE_YUY2,   &VuDav::MEDIASUBTYPE_UYVY,
    &VuDav::MEDIASUBTYPE_YVYU,  &VuDav::MEDIASUBTYPE_NV11,   &VuDav::MEDIASUBTYPE_RGB565,
    &VuDav::MEDIASUBTYPE_RGB555, &VuDav::MEDIASUBTYPE_RGB8,  &VuDav::MEDIASUBTYPE_IYUV,
};

std::int32_t Le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Sizes a movie could have become 1-300 (keeping the sign of heights);
// others stay as they are and must be refused.
std::int32_t Fold(std::int32_t v) {
    if (v > VuDav::kMovieRenderMaxSide || v < -VuDav::kMovieRenderMaxSide || v == 0) return v;
    const std::int32_t m = (v < 0 ? -v : v) % 300 + 1;
    return v < 0 ? -m : m;
}

void Renderer(const std::uint8_t* data, std::size_t size) {
    if (size < 11) return;
    const VuDav::MEDIA_GUID* subtype = kFuzzSubtypes[data[1] % (sizeof kFuzzSubtypes / sizeof kFuzzSubtypes[0])];
    const std::uint8_t flags = data[2];
    VuDav::VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = 40;
    vih.bmiHeader.biWidth = Fold(Le32(data + 3));
    vih.bmiHeader.biHeight = Fold(Le32(data + 7));
    data += 11;
    size -= 11;
    const std::size_t paletteBytes = size < 1024 ? size : 1024;
    std::vector<std::uint8_t> block(sizeof vih + paletteBytes);
    std::memcpy(block.data(), &vih, sizeof vih);
    if (paletteBytes) std::memcpy(block.data() + sizeof vih, data, paletteBytes);
    VuDav::AM_MEDIA_TYPE type{};
    type.majortype = (flags & 2) ? VuDav::MEDIATYPE_Audio : VuDav::MEDIATYPE_Video;
    type.subtype = *subtype;
    type.formattype = (flags & 4) ? VuDav::FORMAT_WaveFormatEx : VuDav::FORMAT_VideoInfo;
    type.cbFormat = static_cast<host::ULONG>((flags & 8) ? block.size() / 2 : block.size());
    type.pbFormat = (flags & 16) ? nullptr : block.data();
    VuDav::D_CMovieRender* render = VuDav::NewMovieRender((flags & 1) ? 200 : 0);
    if (!render) return;
    render->CheckMediaType(&type);
    if (render->SetMediaType(&type) == host::S_OK) {
        // Two samples: the bytes after the palette, then all of them.
        test_support::ByteMediaSample first(std::vector<std::uint8_t>(data + paletteBytes, data + size));
        test_support::ByteMediaSample second(std::vector<std::uint8_t>(data, data + size));
        render->DoRenderSample(&first);
        render->DoRenderSample(&second);
        VuDav::BASEIMAGE image{};
        VuDav::SetFrameImageFromRenderer(render, flags & 32, &image);
        if (render->MediaTypeSet && (image.Width != render->Width || image.Pixels != render->RgbBuffer))
            __builtin_trap();
    }
    VuDav::DeleteMovieRender(render);
}

void Layout(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return;
    const int width = (data[1] | data[2] << 8) % 1024;
    const int height = (data[3] | data[4] << 8) % 1024;
    data += 5;
    size -= 5;
    VuDav::MF_PLANE_LAYOUT layout{};
    if (VuDav::FindMFPlaneLayout(width, height, static_cast<std::int64_t>(size), &layout) != 0) return;
    const std::int64_t need = static_cast<std::int64_t>(layout.YPitch) * layout.YRows +
                              2 * static_cast<std::int64_t>(layout.CPitch) * layout.CRows;
    if (need > static_cast<std::int64_t>(size) || layout.YPitch < width || layout.CPitch < (width >> 1) ||
        layout.YRows < height || layout.CRows < height / 2)
        __builtin_trap();
    const int yPitch = (width + 15) / 16 * 16;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(yPitch) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> uv(static_cast<std::size_t>(yPitch) * static_cast<std::size_t>(height / 2));
    VuDav::CopyMFFrameToPlanes(data, layout, width, height, y.data(), yPitch, uv.data(), yPitch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) Renderer(data, size);
    else Layout(data, size);
    return 0;
}
