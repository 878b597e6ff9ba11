// Headed dumps: "BGRA" pixels of 8 or 16 bits a channel, and "DBIM" base
// images with their colour format.
#include <cstring>

#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

// Reads a 16-byte header of the magic, a channel-size word, the width and the height, and decodes
// the pixels into a four-byte-per-pixel ARGB8 buffer with the pitch that CheckedImageBytes
// reports; it returns -1 on any failure and otherwise returns what SetLoadedImage returns.
int ReadRawBgraImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    std::uint8_t h[16];
    if (!LoaderReadExact(stream, h, 16) || std::memcmp(h, "BGRA", 4) != 0) return -1;
    const std::uint32_t sizes = LoadLE32(h + 4);
    // Each byte of the word gives one channel's bits, so only all-8 or all-16 is accepted.
    if (sizes != 0x08080808u && sizes != 0x10101010u) return -1;
    const bool wide = sizes == 0x10101010u;
    const std::int32_t width = static_cast<std::int32_t>(LoadLE32(h + 8));
    const std::int32_t height = static_cast<std::int32_t>(LoadLE32(h + 12));
    std::int32_t pitch = 0;
    const std::int64_t bytes = CheckedImageBytes(width, height, 4, &pitch);
    if (bytes < 0) return -1;
    // The pixels the header promises must be there before anything is made.
    const std::int64_t present = LoaderStreamSize(stream) - 16;
    if (present < bytes * (wide ? 2 : 1)) return -1;
    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes)));
    if (pixels == nullptr) return -1;
    bool ok = true;
    if (!wide) {
        ok = LoaderReadExact(stream, pixels, static_cast<std::size_t>(bytes));
    } else {
        // A 16-bit file is read one row at a time, and width * 8 bytes covers four channels of two
        // bytes each.
        auto* row = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(width) * 8));
        ok = row != nullptr;
        for (std::int32_t y = 0; ok && y < height; ++y) {
            ok = LoaderReadExact(stream, row, static_cast<std::size_t>(width) * 8);
            std::uint8_t* out = pixels + static_cast<std::size_t>(y) * pitch;
            // Output byte i is row[i * 2 + 1], the high byte of each little-endian 16-bit channel;
            // a channel stored as AB 12 (value 0x12AB) becomes 0x12.
            for (std::int32_t i = 0; ok && i < width * 4; ++i) out[i] = row[i * 2 + 1];
        }
        if (row != nullptr) FreeGraphicsMemory(row);
    }
    // On a failed read the pixel buffer is freed here, because no image will own it.
    if (!ok) {
        FreeGraphicsMemory(pixels);
        return -1;
    }
    COLOR_FORMAT format{};
    InitARGB8ColorFormat(&format);
    return SetLoadedImage(image, format, width, height, pitch, pixels);
}

namespace {

// Nothing writes "DBIM" files, so the dump is checked whole before its
// pixels are used: a colour format the library can describe, a pitch that
// covers a row, and pixel data that covers every level and face.
bool ValidDbimFormat(const COLOR_FORMAT& f) {
    // Kinds above BC7_SRGB are rejected, and any other non-plain kind must leave the channel count
    // and float flag at zero.
    if (f.Kind > COLOR_FORMAT_KIND_BC7_SRGB) return false;
    if (f.Kind != COLOR_FORMAT_KIND_PLAIN) return f.ChannelCount == 0 && f.IsFloat == 0;
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        if (f.ChannelCount > 4) return false;
        if (f.ChannelBits != 8 && f.ChannelBits != 16 && f.ChannelBits != 32) return false;
        if (f.IsFloat > 1 || (f.IsFloat && f.ChannelBits == 8)) return false;
        // For example, 4 channels of 16 bits need exactly 8 bytes per pixel.
        return f.BytesPerPixel == f.ChannelCount * f.ChannelBits / 8;
    }
    if (f.Depth != 1 && f.Depth != 4 && f.Depth != 8 && f.Depth != 16 && f.Depth != 24 && f.Depth != 32) return false;
    // The pixel size must be the depth rounded up to whole bytes: depth 24 gives 3 bytes and depth
    // 1 gives 1.
    if (f.BytesPerPixel != (f.Depth + 7) / 8 || f.IsFloat != 0) return false;
    const std::uint8_t widths[5] = {f.RedWidth, f.GreenWidth, f.BlueWidth, f.AlphaWidth, f.UnusedWidth};
    const std::uint8_t shifts[5] = {f.RedShift, f.GreenShift, f.BlueShift, f.AlphaShift, f.UnusedShift};
    for (int i = 0; i < 5; ++i)
        if (widths[i] > 32 || shifts[i] > 32 || widths[i] + shifts[i] > (f.Depth > 8 ? f.Depth : 32)) return false;
    return f.HighestPaletteIndex >= -1 && f.HighestPaletteIndex <= 255;
}

}  // namespace

int ReadDbimImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    std::uint8_t h[41];
    if (!LoaderReadExact(stream, h, 4) || std::memcmp(h, "DBIM", 4) != 0) return -1;
    // Once the magic matches, the caller's image is cleared, so any later failure leaves it zeroed
    // rather than half filled.
    std::memset(image, 0, sizeof(*image));
    if (!LoaderReadExact(stream, h + 4, 37)) return -1;
    BASEIMAGE im{};
    im.Width = static_cast<std::int32_t>(LoadLE32(h + 4));
    im.Height = static_cast<std::int32_t>(LoadLE32(h + 8));
    im.Pitch = static_cast<std::int32_t>(LoadLE32(h + 12));
    im.MipCount = static_cast<std::int32_t>(LoadLE32(h + 16));
    im.CubeFlag = static_cast<std::int32_t>(LoadLE32(h + 20));
    const std::uint32_t offset = LoadLE32(h + 24);
    const std::uint32_t pixelSize = LoadLE32(h + 28);  // the low half of the 64-bit field
    COLOR_FORMAT& f = im.ColorFormat;
    f.Kind = h[36];
    f.ChannelCount = h[37];
    f.ChannelBits = h[38];
    f.IsFloat = h[39];
    f.BytesPerPixel = h[40];
    // When a kind-0 format lacks a channel description, it is given by a 31-byte mask block that
    // follows.
    if (f.Kind == 0 && (f.ChannelBits == 0 || f.ChannelCount == 0)) {
        std::uint8_t m[31];
        if (!LoaderReadExact(stream, m, 31)) return -1;
        f.Depth = m[0];
        f.UnusedShift = m[1];
        f.UnusedWidth = m[2];
        f.RedWidth = m[3], f.GreenWidth = m[4], f.BlueWidth = m[5], f.AlphaWidth = m[6];
        f.RedShift = m[7], f.GreenShift = m[8], f.BlueShift = m[9], f.AlphaShift = m[10];
        f.RedMask = LoadLE32(m + 11), f.GreenMask = LoadLE32(m + 15), f.BlueMask = LoadLE32(m + 19);
        f.AlphaMask = LoadLE32(m + 23), f.UnusedMask = LoadLE32(m + 27);
        if (f.Depth <= 8) {
            std::uint8_t highest[4];
            if (!LoaderReadExact(stream, highest, 4)) return -1;
            f.HighestPaletteIndex = static_cast<std::int32_t>(LoadLE32(highest));
            // The palette has 4 << Depth bytes, so depth 8 reads 1024 bytes (256 four-byte
            // entries). Depths such as 3 pass this check but are rejected by ValidDbimFormat.
            if (f.Depth == 0 || f.Depth > 8) return -1;
            if (!LoaderReadExact(stream, f.Palette, std::size_t{4} << f.Depth)) return -1;
        }
    }
    if (!ValidDbimFormat(f)) return -1;
    if (!ImageSizeFits(im.Width, im.Height) || im.MipCount < 0 || im.MipCount > 32) return -1;
    if (im.CubeFlag != 0 && im.CubeFlag != 6) return -1;
    if (f.Kind == COLOR_FORMAT_KIND_PLAIN) {
        std::int32_t rowBytes = 0;
        if (CheckedImageBytes(im.Width, im.Height, f.BytesPerPixel, &rowBytes) < 0 || im.Pitch < rowBytes) return -1;
    }
    const std::int64_t needed = GetBaseImageStorageSize(&im);
    // The declared payload must hold every mip level and cube face, and it must not exceed
    // kMaxBaseImageBytes.
    if (needed < 0 || needed > pixelSize || pixelSize > kMaxBaseImageBytes) return -1;
    // The sum is formed in 64 bits, so a large offset cannot wrap past the stream size.
    if (static_cast<std::int64_t>(offset) + pixelSize > LoaderStreamSize(stream)) return -1;

    stream->Seek(stream->Data, offset, STREAM_SEEKTYPE_SET);
    // A zero-length payload still gets a one-byte allocation.
    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(pixelSize == 0 ? 1 : pixelSize));
    if (pixels == nullptr) return -1;
    if (!LoaderReadExact(stream, pixels, pixelSize)) {
        FreeGraphicsMemory(pixels);
        return -1;
    }
    im.Pixels = pixels;
    *image = im;
    return 0;
}

}  // namespace VuDav
