// Pixels into memory images: conversion from base images, copies between
// images and fills.
#include <algorithm>
#include <cstring>

#include "vudav/image/convert_blt.h"
#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/memimg.h"

namespace VuDav {
namespace {

// One axis of a transfer: the source span [lo, hi) placed at d is cut to the
// source's size and to the destination's. False when nothing is left.
bool ClipAxis(std::int64_t& lo, std::int64_t& hi, std::int64_t& d, std::int64_t sourceSize, std::int64_t destSize) {
    // A span that starts left of the source is cut at 0, and its placement moves right by the same
    // amount, so source and destination stay aligned. Example: lo -3, hi 10 and d 5, with a source
    // of 8 and a destination of 10, becomes lo 0 and d 8; hi is then cut to 8 by the source and to
    // 0 + (10 - 8) = 2 by the destination, so source columns 0-1 go to 8-9.
    if (lo < 0) {
        d -= lo;
        lo = 0;
    }
    hi = std::min(hi, sourceSize);
    // A placement left of the destination drops that many pixels from the front of the source
    // span. This runs after the source cut, so the return compares the shortened span against the
    // new lo.
    if (d < 0) {
        lo -= d;
        d = 0;
    }
    // This keeps the span within the room from d to the destination's edge. When d is at or past
    // that edge, hi falls to lo or below and the axis reports empty.
    hi = std::min(hi, lo + (destSize - d));
    return hi > lo;
}

// A clipped transfer holds the source rectangle, with right and bottom exclusive, and the point
// where its top-left corner lands in the destination.
struct Transfer {
    host::RECT Source;
    int DestX, DestY;
};

// The part of a transfer that lies inside both images; false when empty.
bool ClipTransfer(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, std::int64_t dx,
                  std::int64_t dy, int sourceWidth, int sourceHeight, int destWidth, int destHeight, Transfer* out) {
    // The inputs are 64-bit, so sx + width and far offsets cannot overflow. Once both axes pass,
    // every value lies within the image sizes, so the narrowing casts below keep them.
    if (!ClipAxis(left, right, dx, sourceWidth, destWidth)) return false;
    if (!ClipAxis(top, bottom, dy, sourceHeight, destHeight)) return false;
    out->Source = host::RECT{static_cast<host::LONG>(left), static_cast<host::LONG>(top),
                             static_cast<host::LONG>(right), static_cast<host::LONG>(bottom)};
    out->DestX = static_cast<int>(dx);
    out->DestY = static_cast<int>(dy);
    return true;
}

}  // namespace

int MemImg_CopyFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, MEMIMG* target, int sx, int sy,
                             int width, int height, int dx, int dy, int transFlag) {
    // Returns -1 for a null base image or an invalid target. Otherwise it returns 0 or a negative
    // conversion result.
    if (image == nullptr || !MemImg_IsValid(target)) return -1;
    MEMIMG_BASE* base = target->Base;
    const bool oneChannel = base->ColorType == MEMIMG_COLOR_CHANNEL8 || base->ColorType == MEMIMG_COLOR_CHANNEL16;

    // Cut the rectangle to the base image (and the alpha image, which must
    // match it) and to the target, so no transfer reads or writes outside.
    int sourceWidth = image->Width, sourceHeight = image->Height;
    // A single-channel target never reads the alpha image, so the alpha image's size does not
    // narrow the source in that case.
    if (alphaImage != nullptr && !oneChannel) {
        sourceWidth = std::min(sourceWidth, alphaImage->Width);
        sourceHeight = std::min(sourceHeight, alphaImage->Height);
    }
    Transfer t{};
    // A zero or negative size, or missing pixels, makes the transfer empty before any clipping, so
    // neither image is touched.
    const bool inside =
        width > 0 && height > 0 && image->Pixels != nullptr &&
        (alphaImage == nullptr || oneChannel || alphaImage->Pixels != nullptr) &&
        ClipTransfer(sx, sy, static_cast<std::int64_t>(sx) + width, static_cast<std::int64_t>(sy) + height, dx, dy,
                     sourceWidth, sourceHeight, target->Width, target->Height, &t);
    const CONVERT_BLT_BOUNDS bounds{target->Width, target->Height, sourceWidth, sourceHeight};
    const COLOR_FORMAT* destFormat = base->ColorData;
    const std::uint32_t key = static_cast<std::uint32_t>(base->TransColor);

    // For single-channel targets an empty transfer is not an error: the call still reaches the
    // palette step and returns 0.
    if (oneChannel) {
        // The single channel takes the source's red value; the result does
        // not matter to the transfer.
        if (inside)
            ConvertColorFormatBlt(target->Pixels, base->Pitch, destFormat, image->Pixels, image->Pitch,
                                  &image->ColorFormat, nullptr, 0, nullptr, t.DestX, t.DestY, &t.Source, 0, 0, 0, 1, 1,
                                  0, &bounds);
    } else if (!inside) {
        return -1;
    } else if (alphaImage != nullptr) {
        const int result =
            ConvertColorFormatBlt(target->Pixels, base->Pitch, destFormat, image->Pixels, image->Pitch,
                                  &image->ColorFormat, alphaImage->Pixels, alphaImage->Pitch, &alphaImage->ColorFormat,
                                  t.DestX, t.DestY, &t.Source, transFlag, key, 0, 0, 0, 0, &bounds);
        if (result < 0) return result;
    } else {
        const int result = ConvertColorFormatBlt(target->Pixels, base->Pitch, destFormat, image->Pixels, image->Pitch,
                                                 &image->ColorFormat, nullptr, 0, nullptr, t.DestX, t.DestY, &t.Source,
                                                 transFlag, key, 0, 0, 0, 0, &bounds);
        if (result < 0) return result;
        // A palette target's entry count becomes the conversion's result plus one. The alpha path
        // leaves the count unchanged.
        if (base->UsePalette == 1) base->PaletteCount = result + 1;
    }

    // All 256 entries are rebuilt from the base image's palette in the target's pixel layout, then
    // mirrored into PaletteCopy. Example: red 255, green 128, blue 64 gives 0x00FF8040 for a
    // 32-bit target and 31 << 11 | 32 << 5 | 8 = 0xFC08 for R5G6B5.
    if (base->UsePalette == 1 && base->Palette != nullptr) {
        auto* palette = static_cast<std::uint8_t*>(base->Palette);
        const COLORPALETTE_ENTRY* entries = image->ColorFormat.Palette;
        const bool wide = base->ColorType == MEMIMG_COLOR_32BIT;
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t r = entries[i].Red, g = entries[i].Green, b = entries[i].Blue;
            if (wide)
                soft::Store32(palette + 4 * i, r * 65536 + g * 256 + b);
            else
                soft::Store16(palette + 2 * i, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
        // This copies 256 entries of 4 bytes for a 32-bit target or 2 bytes otherwise.
        std::memcpy(base->PaletteCopy, base->Palette, wide ? 1024 : 512);
    }

    // Targets with alpha and single-channel targets keep their flag. Every other target follows
    // transFlag on each successful call.
    if (!oneChannel && base->UseAlpha == 0) base->UseTransColor = transFlag != 0 ? 1 : 0;
    return 0;
}

int MemImg_Copy(MEMIMG* destination, const MEMIMG* source, const host::RECT* sourceRect, int dx, int dy) {
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source)) return -1;
    const host::RECT whole{0, 0, source->Width, source->Height};
    // A null source rectangle copies the whole source.
    const host::RECT& r = sourceRect != nullptr ? *sourceRect : whole;
    Transfer t{};
    if (!ClipTransfer(r.left, r.top, r.right, r.bottom, dx, dy, source->Width, source->Height, destination->Width,
                      destination->Height, &t))
        return -1;  // what the conversion gives for an empty rectangle
    const CONVERT_BLT_BOUNDS bounds{destination->Width, destination->Height, source->Width, source->Height};
    // The conversion's own result is returned, and neither the destination's flags nor its palette
    // change here.
    return ConvertColorFormatBlt(destination->Pixels, destination->Base->Pitch, destination->Base->ColorData,
                                 source->Pixels, source->Base->Pitch, source->Base->ColorData, nullptr, 0, nullptr,
                                 t.DestX, t.DestY, &t.Source, 0, 0, 0, 0, 0, 0, &bounds);
}

// Unlike MemImg_FillBox, this writes the raw value with no blending and ignores the draw area. It
// takes the rectangle's corners in the order given, and only clipping to the image keeps the
// writes inside.
void MemImg_FillRect(MEMIMG* image, const host::RECT* rect, std::uint32_t value) {
    if (!MemImg_IsValid(image)) return;
    host::RECT r{0, 0, image->Width, image->Height};
    if (rect != nullptr) {
        r = *rect;
        const host::RECT bounds{0, 0, image->Width, image->Height};
        ClipRect(&r, &bounds);
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;

    const MEMIMG_BASE* base = image->Base;
    const int bytes = base->ColorData->BytesPerPixel;
    // The offsets are widened to pointer size, so large row numbers and pitches are not multiplied
    // in int.
    std::uint8_t* row =
        image->Pixels + static_cast<std::intptr_t>(r.top) * base->Pitch + static_cast<std::intptr_t>(r.left) * bytes;
    for (int y = 0; y < height; ++y, row += base->Pitch) {
        // The pixel size is checked on each row, but an unsupported size returns on the first row
        // before anything is written.
        switch (bytes) {
            // One-byte pixels take only the low byte of the value.
            case 1: std::memset(row, static_cast<int>(value & 0xFF), static_cast<std::size_t>(width)); break;
            case 2:
                for (int x = 0; x < width; ++x) soft::Store16(row + 2 * x, value);
                break;
            case 4:
                for (int x = 0; x < width; ++x) soft::Store32(row + 4 * x, value);
                break;
            default: return;  // no other pixel size is filled
        }
    }
}

}  // namespace VuDav
