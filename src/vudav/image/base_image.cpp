/*
 * Describes pixel colour formats as masks with their shifts and widths, a channel count with
 * channel bits, or a palette, and lays images out in them. Allocates images, sizes their mip
 * levels and cube faces, and cuts sub-images that share the source's rows. Packs colours into a
 * format's pixel values and unpacks them again, converts half floats and clips rectangles. Defines
 * lookup tables that are filled at compile time, and an image system whose start and stop take and
 * release the imaging factory; a second start or stop is refused with -1.
 */
#include "vudav/image/base_image.h"

#include <cstring>
#include <limits>

#include "vudav/image/graphics_memory.h"
#include "vudav/image/wic_factory.h"

namespace VuDav {

namespace {

// Shift and length of the lowest run of set bits; both 0 for an empty mask.
void MaskRun(std::uint32_t mask, std::uint8_t* shift, std::uint8_t* width) {
    // An empty mask must return here: the search below looks for a set bit and would never end on
    // 0. Example: mask 0x7E0 gives shift 5 and width 6.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1u) == 0) ++s;
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1u) != 0) ++w;
    *shift = static_cast<std::uint8_t>(s);
    *width = static_cast<std::uint8_t>(w);
}

// The field order is the order of the braced initialisers below: bytes, depth, then the red,
// green, blue, alpha and unused masks, then the four widths, then the four shifts, then the
// highest palette index.
struct MaskLayout {
    std::uint8_t bytes, depth;
    std::uint32_t r, g, b, a, unused;
    std::uint8_t rw, gw, bw, aw, rs, gs, bs, as;
    int highestPalette;
};

// The standard initialisers write only these fields (and the palette where
// they say so); the unused shift and width are left to the caller.
void SetMaskLayout(COLOR_FORMAT* f, const MaskLayout& l) {
    // Every layout set here is a plain masked format: the channel-count description is cleared, so
    // the mask fields alone describe the pixel.
    f->Kind = COLOR_FORMAT_KIND_PLAIN;
    f->ChannelCount = 0;
    f->ChannelBits = 0;
    f->IsFloat = 0;
    f->BytesPerPixel = l.bytes;
    f->Depth = l.depth;
    f->RedWidth = l.rw;
    f->GreenWidth = l.gw;
    f->BlueWidth = l.bw;
    f->AlphaWidth = l.aw;
    f->RedShift = l.rs;
    f->GreenShift = l.gs;
    f->BlueShift = l.bs;
    f->AlphaShift = l.as;
    f->RedMask = l.r;
    f->GreenMask = l.g;
    f->BlueMask = l.b;
    f->AlphaMask = l.a;
    f->UnusedMask = l.unused;
    f->HighestPaletteIndex = l.highestPalette;
}

// Rounds the row length up to a multiple of 4 bytes. Example: width 3 at 3 bytes per pixel needs 9
// bytes and gets a pitch of 12. A negative width, or a pitch beyond the int32 range, fails with
// -1.
int ImagePitch(int width, int bytesPerPixel, std::int32_t* pitch) {
    if (width < 0) return -1;
    std::int64_t p = (static_cast<std::int64_t>(width) * bytesPerPixel + 3) & ~std::int64_t{3};
    if (p > std::numeric_limits<std::int32_t>::max()) return -1;
    *pitch = static_cast<std::int32_t>(p);
    return 0;
}

// Sets size and pitch first, then allocates, so that a failed allocation
// still leaves a described (but empty) record.
int AllocateImage(int width, int height, BASEIMAGE* image) {
    // These fields are cleared before any check, so every failure returns -1 with a null Pixels
    // pointer, and no mip chain or cube faces are counted.
    image->Width = width;
    image->Height = height;
    image->Pixels = nullptr;
    image->MipCount = 0;
    image->CubeFlag = 0;
    image->Pitch = 0;
    if (height < 0) return -1;
    std::int64_t bytes = 0;
    if (image->ColorFormat.Kind == COLOR_FORMAT_KIND_PLAIN) {
        if (ImagePitch(width, image->ColorFormat.BytesPerPixel, &image->Pitch) != 0) return -1;
        bytes = static_cast<std::int64_t>(image->Pitch) * height;
    } else {
        if (width < 0) return -1;
        // Block formats keep a pitch of 0 and take their size from the storage measure, which here
        // counts one level of one face.
        bytes = GetBaseImageStorageSize(image);
        if (bytes < 0) return -1;
    }
    // A plain image's pitch times height can pass the int32 range even when the pitch itself fits,
    // so the byte count is checked again before allocating.
    if (bytes > std::numeric_limits<std::int32_t>::max()) return -1;
    image->Pixels = VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes));
    return image->Pixels != nullptr ? 0 : -1;
}

// Assembles a little-endian value from 1 to 4 bytes; any other byte count reads as 0.
std::uint32_t ReadLE(const std::uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return p[0] | (p[1] << 8);
        case 3: return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        case 4:
            return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
                   (static_cast<std::uint32_t>(p[3]) << 24);
        default: return 0;
    }
}

// A byte-scale component placed into a field of `width` bits.
std::uint32_t NarrowByte(int value, int width) {
    std::uint32_t v = static_cast<std::uint32_t>(value) & 0xFFu;
    if (width <= 0) return 0;
    // Example: 0xFF into 5 bits gives 0x1F (the low bits are dropped); 0xFF into 10 bits gives
    // 0x3FC.
    return width <= 8 ? v >> (8 - width) : v << (width - 8);
}

// Stretches a field of `width` bits to 0-255 by proportion, rounding down. Example: a 5-bit 16
// gives 16 * 255 / 31 = 131, and 31 gives 255. The 64-bit arithmetic keeps width 32 from
// overflowing the shift.
std::uint32_t ScaleTo255(std::uint32_t v, int width) {
    if (width <= 0) return 0;
    std::uint64_t maxValue = (std::uint64_t{1} << width) - 1;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) * 255u / maxValue);
}

// A DXT1 block of 4 x 4 pixels takes 8 bytes; every other block kind is counted at 16.
std::int64_t BlockBytes(std::uint8_t kind) { return kind == COLOR_FORMAT_KIND_DXT1 ? 8 : 16; }

}  // namespace

// ---- Format records -------------------------------------------------------

int InitColorFormat(COLOR_FORMAT* format, int depth, std::uint32_t redMask, std::uint32_t greenMask,
                    std::uint32_t blueMask, std::uint32_t alphaMask, int channelCount,
                    int channelBits, int floatFlag) {
    // The whole record is cleared first, so fields this path leaves alone, the palette among them,
    // read as 0.
    std::memset(format, 0, sizeof(*format));
    // With both a channel count and channel bits, the masks are ignored and only the pixel size is
    // set. Example: 4 channels of 32 bits give 16 bytes per pixel.
    if (channelCount != 0 && channelBits != 0) {
        format->ChannelCount = static_cast<std::uint8_t>(channelCount);
        format->ChannelBits = static_cast<std::uint8_t>(channelBits);
        format->IsFloat = static_cast<std::uint8_t>(floatFlag);
        format->BytesPerPixel = static_cast<std::uint8_t>(channelCount * channelBits / 8);
        return 0;
    }
    format->Depth = static_cast<std::uint8_t>(depth);
    format->ChannelCount = static_cast<std::uint8_t>(channelCount);
    format->ChannelBits = static_cast<std::uint8_t>(channelBits);
    format->IsFloat = 0;
    format->BytesPerPixel = static_cast<std::uint8_t>(depth / 8);
    format->RedMask = redMask;
    format->GreenMask = greenMask;
    format->BlueMask = blueMask;
    format->AlphaMask = alphaMask;
    // The guards keep the shift in range: a 32-bit shift of a 32-bit value is undefined. Example:
    // depth 32 with the XRGB masks leaves 0xFF000000 as unused bits.
    std::uint32_t all = depth >= 32 ? 0xFFFFFFFFu : depth <= 0 ? 0u : (1u << depth) - 1u;
    format->UnusedMask = all & ~(redMask | greenMask | blueMask | alphaMask);
    MaskRun(redMask, &format->RedShift, &format->RedWidth);
    MaskRun(greenMask, &format->GreenShift, &format->GreenWidth);
    MaskRun(blueMask, &format->BlueShift, &format->BlueWidth);
    MaskRun(alphaMask, &format->AlphaShift, &format->AlphaWidth);
    MaskRun(format->UnusedMask, &format->UnusedShift, &format->UnusedWidth);
    return 0;
}

int InitARGB8ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 8, 8, 8, 8, 16, 8, 0, 24, 0});
    // The layout helper leaves the unused shift and width alone, so they are set here.
    f->UnusedShift = 0;
    f->UnusedWidth = 0;
    return 0;
}

int InitABGR8ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {4, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0, 8, 8, 8, 8, 0, 8, 16, 24, 0});
    f->UnusedShift = 0;
    f->UnusedWidth = 0;
    return 0;
}

int InitXRGB8ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {4, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000u, 8, 8, 8, 0, 16, 8, 0, 0, 0});
    f->UnusedShift = 24;
    f->UnusedWidth = 8;
    return 0;
}

int InitFullColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {3, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 8, 8, 8, 0, 16, 8, 0, 0, 0});
    return 0;
}

int InitBGR8ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {3, 24, 0xFF, 0xFF00, 0xFF0000, 0, 0, 8, 8, 8, 0, 0, 8, 16, 0, 0});
    f->UnusedShift = 0;
    f->UnusedWidth = 0;
    return 0;
}

int InitR5G6B5ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {2, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 5, 6, 5, 0, 11, 5, 0, 0, 0});
    return 0;
}

int InitX1R5G5B5ColorFormat(COLOR_FORMAT* f) {
    SetMaskLayout(f, {2, 16, 0x7C00, 0x3E0, 0x1F, 0, 0x8000, 5, 5, 5, 0, 10, 5, 0, 0, 0});
    return 0;
}

// The masks describe a palette entry as ARGB; alphaFlag chooses whether the top byte is alpha or
// unused.
int InitPAL8ColorFormat(COLOR_FORMAT* f, int alphaFlag) {
    const bool a = alphaFlag != 0;
    SetMaskLayout(f, {1, 8, 0xFF0000, 0xFF00, 0xFF, a ? 0xFF000000u : 0u, a ? 0u : 0xFF000000u, 8,
                      8, 8, static_cast<std::uint8_t>(a ? 8 : 0), 16, 8, 0,
                      static_cast<std::uint8_t>(a ? 24 : 0), 255});
    // A 3-3-2 colour cube.
    for (int n = 0; n < 256; ++n) {
        // Red comes from bits 0-2, green from bits 3-5 and blue from bits 6-7. Example: index 5
        // gives red 5 * 255 / 7 = 182 with green and blue 0, and index 255 gives white.
        f->Palette[n].Red = static_cast<std::uint8_t>((n & 7) * 255 / 7);
        f->Palette[n].Green = static_cast<std::uint8_t>(((n >> 3) & 7) * 255 / 7);
        f->Palette[n].Blue = static_cast<std::uint8_t>(((n >> 6) & 3) * 85);
        f->Palette[n].Alpha = a ? 255 : 0;
    }
    return 0;
}

// The palette is not written: it keeps whatever the record held.
int InitPAL8ColorFormatNoPalette(COLOR_FORMAT* f) {
    SetMaskLayout(f, {1, 8, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000u, 8, 8, 8, 0, 16, 8, 0, 0, 255});
    return 0;
}

int InitGray8ColorFormat(COLOR_FORMAT* f) {
    InitPAL8ColorFormatNoPalette(f);
    // A grey ramp with alpha 0, where entry n is (n, n, n).
    for (int n = 0; n < 256; ++n) {
        f->Palette[n] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n),
                         static_cast<std::uint8_t>(n), 0};
    }
    return 0;
}

// Unused bits are found only when the channel widths do not add up to the depth. Example: R5G6B5
// gives 5 + 6 + 5 = 16, so its mask stays 0; widths 5 + 5 + 5 at depth 16 leave 0x8000.
void UpdateUnusedBitMask(COLOR_FORMAT* f) {
    f->UnusedMask = 0;
    if (f->RedWidth + f->GreenWidth + f->BlueWidth + f->AlphaWidth != f->Depth) {
        std::uint32_t all = f->Depth >= 32 ? 0xFFFFFFFFu : (1u << f->Depth) - 1u;
        f->UnusedMask = all & ~(f->RedMask | f->GreenMask | f->BlueMask | f->AlphaMask);
    }
}

bool IsARGB8ColorFormat(const COLOR_FORMAT& f) {
    // A format with an unused byte, or with red and blue in swapped places, does not match, so
    // XRGB8 and ABGR8 both fail.
    return f.Kind == COLOR_FORMAT_KIND_PLAIN && f.Depth == 32 && f.BytesPerPixel == 4 &&
           f.IsFloat == 0 && f.ChannelCount == 0 && f.UnusedMask == 0 && f.RedMask == 0xFF0000 &&
           f.GreenMask == 0xFF00 && f.BlueMask == 0xFF && f.AlphaMask == 0xFF000000u;
}

// ---- Images ---------------------------------------------------------------

int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image) {
    // The format is set first because the allocation reads its kind and pixel size.
    InitARGB8ColorFormat(&image->ColorFormat);
    return AllocateImage(width, height, image);
}

int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image) {
    InitXRGB8ColorFormat(&image->ColorFormat);
    return AllocateImage(width, height, image);
}

int CreateRGB8BaseImage(int width, int height, BASEIMAGE* image) {
    InitFullColorFormat(&image->ColorFormat);
    return AllocateImage(width, height, image);
}

int CreateARGBF32BaseImage(int width, int height, BASEIMAGE* image) {
    InitColorFormat(&image->ColorFormat, 0, 0, 0, 0, 0, 4, 32, 1);
    return AllocateImage(width, height, image);
}

int CreatePAL8BaseImage(int width, int height, BASEIMAGE* image, int alphaFlag) {
    InitPAL8ColorFormat(&image->ColorFormat, alphaFlag);
    return AllocateImage(width, height, image);
}

int CreateBaseImageFromFormat(int width, int height, const COLOR_FORMAT* format, BASEIMAGE* image) {
    image->ColorFormat = *format;
    return AllocateImage(width, height, image);
}

// The record is zeroed as a whole, so the format also has to be set again before the record is
// reused.
int ReleaseBaseImage(BASEIMAGE* image) {
    if (image->Pixels != nullptr) FreeGraphicsMemory(image->Pixels);
    std::memset(image, 0, sizeof(*image));
    return 0;
}

int CreateDerivedBaseImage(const BASEIMAGE* image, int left, int top, int right, int bottom,
                           BASEIMAGE* outImage) {
    // Only plain single-level images can be cut, and the rectangle must be non-empty and lie
    // inside the image.
    if (left < 0 || top < 0 || left >= right || top >= bottom || right > image->Width ||
        bottom > image->Height || image->ColorFormat.Kind != COLOR_FORMAT_KIND_PLAIN ||
        image->MipCount > 1) {
        return -1;
    }
    *outImage = *image;
    outImage->Width = right - left;
    outImage->Height = bottom - top;
    // Pixels points into the source's buffer and the source's pitch is kept, so each row step
    // lands on the next source row. The cut is usable only while the source holds its pixels.
    // Example: rectangle (10, 5, 30, 25) gives 20 x 20 pixels starting 10 pixels and 5 rows into
    // the source.
    outImage->Pixels = static_cast<std::uint8_t*>(image->Pixels) +
                       static_cast<std::ptrdiff_t>(left) * image->ColorFormat.BytesPerPixel +
                       static_cast<std::ptrdiff_t>(top) * image->Pitch;
    return 0;
}

int GetBaseImageDataSize(const BASEIMAGE* image) {
    const std::uint8_t kind = image->ColorFormat.Kind;
    std::int64_t level;
    if (kind == COLOR_FORMAT_KIND_PLAIN) {
        level = static_cast<std::int64_t>(image->Pitch) * image->Height;
    } else if (kind <= COLOR_FORMAT_KIND_BC7_SRGB) {
        // Counts whole 4 x 4 blocks, rounding the size down, for every kind up to
        // COLOR_FORMAT_KIND_BC7_SRGB; later kinds give -1.
        level = static_cast<std::int64_t>(image->Height / 4) * (image->Width / 4) * BlockBytes(kind);
    } else {
        return -1;
    }
    std::int64_t total = level;
    for (int i = 1; i < image->MipCount; ++i) {
        // Each further level is a quarter of the one before, but never under 8 bytes. Example:
        // 2048 bytes go to 512, 128, 32, 8, 8.
        level /= 4;
        if (level < 8) level = 8;
        total += level;
        if (total > std::numeric_limits<int>::max()) return -1;
    }
    if (total < 0 || total > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(total);
}

std::int64_t GetBaseImageFaceStorageSize(const BASEIMAGE* image) {
    const std::uint8_t kind = image->ColorFormat.Kind;
    if (kind > COLOR_FORMAT_KIND_BC7_SRGB || image->Width < 0 || image->Height < 0) return -1;
    const std::int64_t levels = image->MipCount > 1 ? image->MipCount : 1;
    std::int64_t w = image->Width, h = image->Height;
    if (kind == COLOR_FORMAT_KIND_PLAIN) {
        if (image->Pitch < 0) return -1;
        // The top level keeps its row pitch; the smaller levels follow it
        // unpadded, each halving the size down to one pixel.
        const std::int64_t bpp = image->ColorFormat.BytesPerPixel;
        // Example: 10 x 6 pixels at 4 bytes with pitch 40 and 5 levels take 240, then 5 x 3 = 60,
        // 2 x 1 = 8 and 1 x 1 = 4. The loop then stops with one level left, so the total is 312 +
        // 4 = 316.
        std::int64_t total = static_cast<std::int64_t>(image->Pitch) * h;
        std::int64_t i = 1;
        // Counting stops once the total is more than any image can hold:
        // going on from damaged sizes could overflow.
        for (; i < levels && (w > 1 || h > 1) && total <= std::numeric_limits<std::int32_t>::max(); ++i) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            total += bpp * w * h;
        }
        return total + (levels - i) * bpp;  // the remaining 1 x 1 levels
    }
    // Blocks cover the image rounded up to 4 pixels. A mip chain rounds the
    // size up to multiples of 4 before halving it, so its smaller levels are
    // laid out larger than a plain halving would give.
    const std::int64_t blockBytes = BlockBytes(kind);
    if (levels > 1) {
        w = (w + 3) & ~std::int64_t{3};
        h = (h + 3) & ~std::int64_t{3};
    }
    std::int64_t total = 0;
    std::int64_t i = 0;
    // Example: 10 x 6 DXT1 with 3 levels is first rounded to 12 x 8. That gives 3 x 2 blocks = 48
    // bytes, then 6 x 4 = 2 x 1 blocks = 16, then 3 x 2 = 1 block = 8, for 72 in all. With one
    // level the size is not rounded, and 10 x 6 still needs 3 x 2 blocks.
    for (; i < levels && (i == 0 || w > 1 || h > 1); ++i) {
        if (i > 0) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        // A side of 0 still counts as one block.
        const std::int64_t bw = w > 0 ? (w + 3) / 4 : 1, bh = h > 0 ? (h + 3) / 4 : 1;
        total += bw * bh * blockBytes;
    }
    return total + (levels - i) * blockBytes;  // the remaining one-block levels
}

std::int64_t GetBaseImageStorageSize(const BASEIMAGE* image) {
    std::int64_t face = GetBaseImageFaceStorageSize(image);
    // Measured before the six faces are counted: a face from damaged sizes
    // can be large enough for six of them to overflow.
    if (face < 0 || face > std::numeric_limits<std::int32_t>::max()) return -1;
    // A cube holds six faces of equal size. Example: a face of 316 bytes gives 1896.
    std::int64_t total = image->CubeFlag != 0 ? face * 6 : face;
    if (total > std::numeric_limits<std::int32_t>::max()) return -1;
    return total;
}

// Only 1-byte plain images have indices; other formats give -1. An image without pixels gives 0.
int GetBaseImageMaxPaletteIndex(const BASEIMAGE* image) {
    const COLOR_FORMAT& f = image->ColorFormat;
    if (f.Kind != COLOR_FORMAT_KIND_PLAIN || f.BytesPerPixel != 1) return -1;
    int highest = 0;
    const auto* row = static_cast<const std::uint8_t*>(image->Pixels);
    for (int y = 0; y < image->Height; ++y, row += image->Pitch) {
        for (int x = 0; x < image->Width; ++x) {
            // 255 is the highest index there can be, so the scan ends at the first one found.
            if (row[x] == 255) return 255;
            if (row[x] > highest) highest = row[x];
        }
    }
    return highest;
}

// ---- Colour values --------------------------------------------------------

std::uint32_t PackColorForFormat(const COLOR_FORMAT* f, int red, int green, int blue, int alpha) {
    // Each component keeps only its low byte, so 256 packs as 0 and -1 as 255.
    const std::uint32_t r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF, a = alpha & 0xFF;
    if (f->ChannelCount != 0 && f->ChannelBits != 0) {
        // Only 8-bit channels are packed, with red in the lowest byte; other channel sizes give 0.
        if (f->ChannelBits != 8) return 0;
        switch (f->ChannelCount) {
            case 1: return r;
            case 2: return r | g << 8;
            case 3: return r | g << 8 | b << 16;
            case 4: return r | g << 8 | b << 16 | a << 24;
            default: return 0;
        }
    }
    if (f->BytesPerPixel == 1) {
        // Nearest palette entry; the lowest index wins a tie.
        int best = 0xFFFFFF;
        std::uint32_t bestIndex = 0;
        for (int n = 0; n < 256; ++n) {
            const COLORPALETTE_ENTRY& e = f->Palette[n];
            int db = static_cast<int>(e.Blue) - static_cast<int>(b);
            int dg = static_cast<int>(e.Green) - static_cast<int>(g);
            int dr = static_cast<int>(e.Red) - static_cast<int>(r);
            int d = db * db + dg * dg + dr * dr;
            if (d < best) {
                best = d;
                bestIndex = static_cast<std::uint32_t>(n);
            }
        }
        return bestIndex;
    }
    std::uint32_t value = ChannelPlaced(NarrowByte(static_cast<int>(r), f->RedWidth), f->RedShift) |
                          ChannelPlaced(NarrowByte(static_cast<int>(g), f->GreenWidth), f->GreenShift) |
                          ChannelPlaced(NarrowByte(static_cast<int>(b), f->BlueWidth), f->BlueShift);
    // Unused bits are written as ones.
    value |= f->UnusedMask;
    // Example: R5G6B5 with (255, 128, 0) narrows to 0x1F, 0x20 and 0 before these are placed at
    // shifts 11, 5 and 0, giving 0xFC00.
    if (f->AlphaWidth != 0) value |= ChannelPlaced(NarrowByte(static_cast<int>(a), f->AlphaWidth), f->AlphaShift);
    return value;
}

int GetColorComponentsF(const COLOR_FORMAT* f, std::uint32_t value, int* red, int* green, int* blue,
                        int* alpha) {
    // With 8-bit red, green and blue, the values are read as they stand. Alpha is written only
    // when the format has alpha bits, so otherwise the caller's value is kept. Alpha is scaled
    // only when it is not 8 bits wide.
    if (f->RedWidth == 8 && f->GreenWidth == 8 && f->BlueWidth == 8) {
        if (red) *red = static_cast<int>(ChannelValue(value, f->RedMask, f->RedShift));
        if (green) *green = static_cast<int>(ChannelValue(value, f->GreenMask, f->GreenShift));
        if (blue) *blue = static_cast<int>(ChannelValue(value, f->BlueMask, f->BlueShift));
        if (alpha && f->AlphaWidth != 0) {
            std::uint32_t av = ChannelValue(value, f->AlphaMask, f->AlphaShift);
            *alpha = static_cast<int>(f->AlphaWidth == 8 ? av : ScaleTo255(av, f->AlphaWidth));
        }
        return 0;
    }
    // A channel of width 0 reads as 0.
    if (red) *red = static_cast<int>(ScaleTo255(ChannelValue(value, f->RedMask, f->RedShift), f->RedWidth));
    if (green)
        *green = static_cast<int>(ScaleTo255(ChannelValue(value, f->GreenMask, f->GreenShift), f->GreenWidth));
    if (blue) *blue = static_cast<int>(ScaleTo255(ChannelValue(value, f->BlueMask, f->BlueShift), f->BlueWidth));
    // In this path a missing alpha channel writes 0. Example: R5G6B5 0xFFFF gives red, green and
    // blue of 255 and alpha 0.
    if (alpha)
        *alpha = static_cast<int>(ScaleTo255(ChannelValue(value, f->AlphaMask, f->AlphaShift), f->AlphaWidth));
    return 0;
}

std::uint32_t GetBaseImagePixelARGB(const BASEIMAGE* image, int x, int y) {
    if (image->Pixels == nullptr) return 0;
    const COLOR_FORMAT& f = image->ColorFormat;
    const auto* p = static_cast<const std::uint8_t*>(image->Pixels) +
                    static_cast<std::ptrdiff_t>(y) * image->Pitch +
                    static_cast<std::ptrdiff_t>(x) * f.BytesPerPixel;
    // Pixels that are not 2 to 4 bytes read as 0, so every channel comes out 0.
    const std::uint32_t v = f.BytesPerPixel >= 2 && f.BytesPerPixel <= 4 ? ReadLE(p, f.BytesPerPixel) : 0;
    // Each channel keeps its own bits at the top of its byte.
    auto place = [&](std::uint32_t mask, int shift, int width, int top) -> std::uint32_t {
        std::uint32_t c = (v & mask) >> shift;
        int at = top - width;
        // The bits are shifted, not stretched: a 5-bit 31 becomes 0xF8 (248), not 255. Fields
        // wider than 8 bits lose their low bits.
        return at >= 0 ? c << at : c >> -at;
    };
    std::uint32_t out = place(f.BlueMask, f.BlueShift, f.BlueWidth, 8) |
                        place(f.GreenMask, f.GreenShift, f.GreenWidth, 16) |
                        place(f.RedMask, f.RedShift, f.RedWidth, 24);
    if (f.AlphaWidth != 0) out |= place(f.AlphaMask, f.AlphaShift, f.AlphaWidth, 32);
    return out;
}

float ConvertFloat16ToFloat32(std::uint16_t half) {
    if (half == 0) return 0.0f;
    const std::uint32_t h = half;
    // Moves the sign, adds 112 to the exponent and widens the mantissa by 13 bits. Example: 0x3C00
    // has exponent 15, which becomes 127, giving 1.0f.
    const std::uint32_t bits = (h & 0x8000u) << 16 | (((h >> 10) & 0x1Fu) + 112u) << 23 | (h & 0x3FFu) << 13;
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

std::uint16_t ConvertFloat32ToFloat16(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (bits == 0) return 0;
    // Takes 112 from the exponent. Example: 1.0f has exponent 127, which becomes 15, giving
    // 0x3C00. Exponents below the range give 0, those above it are held at 31, and the mantissa
    // keeps only its top 10 bits.
    int e = static_cast<int>((bits >> 23) & 0xFFu) - 112;
    if (e < 0) return 0;
    if (e > 31) e = 31;
    return static_cast<std::uint16_t>(((bits >> 16) & 0x8000u) | ((bits >> 13) & 0x3FFu) |
                                      static_cast<std::uint32_t>(e) << 10);
}

// ---- Rectangles -----------------------------------------------------------

int ClipRect(host::RECT* rect, const host::RECT* clip) {
    // A reversed rectangle is first made empty at its left or top edge, and then each edge is held
    // inside the clip. Example: (-5, 0, 50, 10) clipped to (0, 0, 40, 40) gives (0, 0, 40, 10).
    if (rect->right < rect->left) rect->right = rect->left;
    if (rect->bottom < rect->top) rect->bottom = rect->top;
    auto clamp = [](host::LONG v, host::LONG lo, host::LONG hi) { return v < lo ? lo : v > hi ? hi : v; };
    rect->left = clamp(rect->left, clip->left, clip->right);
    rect->right = clamp(rect->right, clip->left, clip->right);
    rect->top = clamp(rect->top, clip->top, clip->bottom);
    rect->bottom = clamp(rect->bottom, clip->top, clip->bottom);
    return 0;
}

// ---- Lookup tables --------------------------------------------------------

namespace {

// The YUV to RGB steps (fixed point, 14 bits).
constexpr YUV_TO_RGB_TABLES_T MakeYuvToRgbTables() {
    YUV_TO_RGB_TABLES_T t{};
    for (int i = 0; i < 256; ++i) {
        // Chroma steps are centred on 128 and luma on 16, so V = 128 adds nothing. Example: each
        // step of V adds 26148 / 16384, about 1.596, to red.
        t.RedFromV[i] = 26148 * (i - 128);
        t.GreenFromU[i] = -6406 * (i - 128);
        t.GreenFromV[i] = -13320 * (i - 128);
        t.BlueFromU[i] = 33062 * (i - 128);
        t.Luma[i] = 19070 * (i - 16);
    }
    return t;
}

constexpr BYTE_CLAMP_TABLE_T MakeByteClampTable() {
    BYTE_CLAMP_TABLE_T t{};
    // Covers sums from -512 to 767; values below 0 read as 0 and values above 255 read as 255.
    for (int i = -512; i < 768; ++i) t.Values[i + 512] = static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
    return t;
}

constexpr ALPHA_TABLES_T MakeAlphaTables() {
    ALPHA_TABLES_T t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // Example: Mul[128][128] = 64 and Div[64][128] = 127. Divisors of 0 give 0, and
            // quotients above 255 are held at 255.
            t.Mul[a][b] = static_cast<std::uint8_t>(a * b / 255);
            const int d = b == 0 ? 0 : 255 * a / b;
            t.Div[a][b] = static_cast<std::uint8_t>(d > 255 ? 255 : d);
        }
    }
    return t;
}

}  // namespace

// Made when the program is built, not at the image system's start-up: code
// that runs without it (a tool, a partial set-up, a movie converted before
// it starts) must not read zero tables and draw black.
constinit YUV_TO_RGB_TABLES_T YUV_TO_RGB_TABLES = MakeYuvToRgbTables();
constinit BYTE_CLAMP_TABLE_T BYTE_CLAMP_TABLE_STORAGE = MakeByteClampTable();
// Points 512 entries into the storage, so a signed sum indexes it directly: BYTE_CLAMP_TABLE[-3]
// is 0 and BYTE_CLAMP_TABLE[300] is 255.
std::uint8_t* const BYTE_CLAMP_TABLE = BYTE_CLAMP_TABLE_STORAGE.Values + 512;
constinit ALPHA_TABLES_T ALPHA_TABLES = MakeAlphaTables();

namespace {

int BaseImageSystemStarted = 0;

}  // namespace

int InitializeBaseImageSystem() {
    if (BaseImageSystemStarted) return -1;
    // The imaging component is optional: without it the built-in loaders do
    // all the work.
    CreateWicImagingFactory();
    BaseImageSystemStarted = 1;
    return 0;
}

int TerminateBaseImageSystem() {
    // A stop without a start, or a second stop, is refused and releases nothing.
    if (!BaseImageSystemStarted) return -1;
    ReleaseWicImagingFactory();
    BaseImageSystemStarted = 0;
    return 0;
}

bool IsBaseImageSystemStarted() { return BaseImageSystemStarted != 0; }

}  // namespace VuDav
