/*
 * Converts between DIB headers with pixel rows and BASEIMAGE records. DIBToBaseImage takes
 * top-down 16-, 24- and bitfield 32-bit DIBs directly, either pointing at or copying the caller's
 * rows, and hands every other DIB to DIBToBaseImageThroughGdi. BaseImageToDIB writes an 8-bit
 * palette DIB or a 24-bit DIB. It reuses the image's rows when their layout and pitch already
 * match, and otherwise copies or colour-converts them into a new zeroed block. The return code (0
 * shared, 1 new block, -1 failure) tells the caller whether it owns the pixels.
 */
#include "vudav/image/dib.h"

#include <cstdlib>
#include <cstring>

#include "vudav/image/convert_blt.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

namespace {

// Rounds a row's byte count up to a multiple of 4, as DIB rows require; e.g. a 5-pixel 24-bit row
// of 15 bytes gets a pitch of 16.
int AlignedPitch(std::int64_t rowBytes) { return static_cast<int>((rowBytes + 3) & ~std::int64_t{3}); }

// Shift of the lowest set bit (32 for no bit) and the run of set bits from it.
void MaskShiftWidth(std::uint32_t mask, std::uint8_t* shift, std::uint8_t* width) {
    // An empty mask has no lowest bit and the search loop below would never end, so shift 32 marks
    // it instead.
    if (mask == 0) {
        *shift = 32;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1u) == 0) ++s;
    // Only the contiguous run from the lowest set bit counts; e.g. 0x07E0 gives shift 5 and width
    // 6, and 0x0F0F gives shift 0 and width 4.
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1u) != 0) ++w;
    *shift = static_cast<std::uint8_t>(s);
    *width = static_cast<std::uint8_t>(w);
}

void FillDIBHeader(host::BITMAPINFOHEADER* h, int width, int height, int bits) {
    std::memset(h, 0, sizeof(*h));
    h->biSize = sizeof(host::BITMAPINFOHEADER);
    h->biWidth = width;
    // A negative height makes the DIB top-down, so its first row in memory is the image's top row,
    // as in BASEIMAGE.
    h->biHeight = -height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<host::WORD>(bits);
    h->biCompression = host::BI_RGB;
}

}  // namespace

int DIBToBaseImage(const host::BITMAPINFO* info, const void* pixels, BASEIMAGE* outImage, int copyFlag) {
    std::memset(outImage, 0, sizeof(*outImage));
    // The record is zeroed first, so the early failures leave it empty.
    if (info == nullptr || pixels == nullptr) return -1;
    const host::BITMAPINFOHEADER& h = info->bmiHeader;
    const std::int64_t width = h.biWidth;
    const std::int64_t height = std::llabs(static_cast<long long>(h.biHeight));
    const int bits = h.biBitCount;
    // Only top-down uncompressed 16/24/32-bit rows can be used as they are; bottom-up, palette and
    // run-length DIBs are redrawn through GDI.
    const bool direct = h.biHeight < 0 && (bits == 16 || bits == 24 || bits == 32) &&
                        (h.biCompression == host::BI_RGB || h.biCompression == host::BI_BITFIELDS);
    // The source's byte count is not known here, so the maximum size_t is passed, which makes the
    // GDI path skip its row-length check.
    if (!direct) return DIBToBaseImageThroughGdi(info, pixels, static_cast<std::size_t>(-1), outImage);

    std::int32_t rowBytes = 0;
    if (CheckedImageBytes(width, height, bits / 8, &rowBytes) < 0) return -1;
    const int pitch = AlignedPitch(rowBytes);
    if (static_cast<std::int64_t>(pitch) * height > kMaxBaseImageBytes) return -1;
    COLOR_FORMAT& f = outImage->ColorFormat;
    if (h.biCompression == host::BI_BITFIELDS) {
        std::uint32_t masks[3];
        // In a BI_BITFIELDS DIB the three colour masks follow the header directly.
        std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(info) + sizeof(host::BITMAPINFOHEADER), 12);
        f.BytesPerPixel = static_cast<std::uint8_t>(bits / 8);
        f.Depth = static_cast<std::uint8_t>(bits);
        f.RedMask = masks[0];
        f.GreenMask = masks[1];
        f.BlueMask = masks[2];
        MaskShiftWidth(masks[0], &f.RedShift, &f.RedWidth);
        MaskShiftWidth(masks[1], &f.GreenShift, &f.GreenWidth);
        MaskShiftWidth(masks[2], &f.BlueShift, &f.BlueWidth);
        // 1u << 32 is undefined, so 32-bit data takes the full mask explicitly.
        const std::uint32_t all = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Bits outside all three masks are unused; e.g. 32-bit masks 0xFF0000, 0xFF00, 0xFF have
        // widths summing to 24, so UnusedMask is 0xFF000000, while a 16-bit 5-6-5 set fills all 16
        // bits and leaves 0.
        f.UnusedMask = f.RedWidth + f.GreenWidth + f.BlueWidth == bits ? 0 : all & ~(masks[0] | masks[1] | masks[2]);
    } else if (bits == 16) {
        InitX1R5G5B5ColorFormat(&f);
    } else if (bits == 24) {
        InitFullColorFormat(&f);
    } else {
        // A 32-bit BI_RGB DIB gets no colour format here and is refused.
        return -1;
    }
    outImage->Width = static_cast<int>(width);
    outImage->Height = static_cast<int>(height);
    outImage->Pitch = pitch;
    // With copyFlag 1 the record owns a copy of pitch × height bytes; any other value makes it
    // point at the caller's rows, which must then outlive it.
    if (copyFlag == 1) {
        const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
        void* block = VD_GRAPHICS_ALLOC(bytes);
        if (block == nullptr) {
            std::memset(outImage, 0, sizeof(*outImage));
            return -1;
        }
        std::memcpy(block, pixels, bytes);
        outImage->Pixels = block;
        return 1;
    }
    outImage->Pixels = const_cast<void*>(pixels);
    return 0;
}

int BaseImageToDIB(const BASEIMAGE* image, host::BITMAPINFO* outInfo, void** outPixels, int copyFlag,
                   int fullColorFlag) {
    const COLOR_FORMAT& f = image->ColorFormat;
    const int width = image->Width;
    const int height = image->Height;
    // Only plain, not block-compressed, formats with positive sizes and pixels can be written as a
    // DIB.
    if (width <= 0 || height <= 0 || image->Pixels == nullptr || f.Kind != COLOR_FORMAT_KIND_PLAIN) return -1;
    auto* src = static_cast<const std::uint8_t*>(image->Pixels);
    // Copies each row into a zeroed block at the DIB pitch, so padding bytes are zero; returns 1
    // because the caller then owns the block.
    auto copyRows = [&](int dibPitch, int rowBytes) -> int {
        if (static_cast<std::int64_t>(dibPitch) * height > kMaxBaseImageBytes) return -1;
        auto* block = static_cast<std::uint8_t*>(
            VD_GRAPHICS_ALLOC_ZEROED(static_cast<std::size_t>(dibPitch) * static_cast<std::size_t>(height)));
        if (block == nullptr) return -1;
        for (int y = 0; y < height; ++y)
            std::memcpy(block + static_cast<std::ptrdiff_t>(y) * dibPitch,
                        src + static_cast<std::ptrdiff_t>(y) * image->Pitch, static_cast<std::size_t>(rowBytes));
        *outPixels = block;
        return 1;
    };
    // Palette images stay 8-bit unless fullColorFlag is set; 1024 palette bytes are copied, so
    // outInfo needs room for 256 entries, as BITMAPINFO_256 has.
    if (f.Depth == 8 && f.BytesPerPixel == 1 && fullColorFlag == 0) {
        FillDIBHeader(&outInfo->bmiHeader, width, height, 8);
        std::memcpy(outInfo->bmiColors, f.Palette, 1024);
        const int dibPitch = AlignedPitch(width);
        // The image's rows can be shared only when its pitch already equals the 4-byte-aligned DIB
        // pitch.
        if (copyFlag == 1 || dibPitch != image->Pitch) return copyRows(dibPitch, width);
        *outPixels = image->Pixels;
        return 0;
    }
    FillDIBHeader(&outInfo->bmiHeader, width, height, 24);
    const int dibPitch = AlignedPitch(static_cast<std::int64_t>(width) * 3);
    if (static_cast<std::int64_t>(dibPitch) * height > kMaxBaseImageBytes) return -1;
    // These masks put blue, green and red in bytes 0, 1 and 2 of each pixel, the 24-bit DIB order,
    // so rows need no conversion.
    if (f.ChannelCount == 0 && f.BytesPerPixel == 3 && f.Depth == 24 && f.RedMask == 0xFF0000 &&
        f.GreenMask == 0xFF00 && f.BlueMask == 0xFF && copyFlag != 1) {
        if (dibPitch == image->Pitch) {
            *outPixels = image->Pixels;
            return 0;
        }
        return copyRows(dibPitch, width * 3);
    }
    auto* block = static_cast<std::uint8_t*>(
        VD_GRAPHICS_ALLOC_ZEROED(static_cast<std::size_t>(dibPitch) * static_cast<std::size_t>(height)));
    if (block == nullptr) return -1;
    COLOR_FORMAT rgb{};
    InitFullColorFormat(&rgb);
    const host::RECT rect{0, 0, width, height};
    const CONVERT_BLT_BOUNDS bounds{width, height, width, height};
    // Every other plain format is converted pixel by pixel into R8G8B8 over the whole image
    // rectangle.
    ConvertColorFormatBlt(block, dibPitch, &rgb, image->Pixels, image->Pitch, &f, nullptr, 0, nullptr, 0, 0,
                          &rect, 0, 0, 0, 0, 0, 0, &bounds);
    *outPixels = block;
    return 1;
}

}  // namespace VuDav
