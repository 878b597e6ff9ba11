// Windows bitmaps: the reader of the loader chain and the writer of the
// savers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/file/win_file.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dib.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/image_writer.h"
#include "vudav/image/image_writer_internal.h"

namespace VuDav {

namespace {

// Rounds up to a multiple of four, the padding every BMP row carries: 5 gives 8, 8 stays 8.
std::int64_t Align4(std::int64_t v) { return (v + 3) & ~std::int64_t{3}; }

// Run-length data into one index a byte. Runs, literals and moves are
// clipped to the image; damaged data leaves what was decoded, the rest 0.
void DecodeBmpRle(const std::uint8_t* data, std::size_t size, bool rle4, bool topDown, int width, int height,
                  std::int32_t pitch, std::uint8_t* out) {
    // Codes come in byte pairs: `pos` is the next pair's first byte, and `x` the column within the
    // current line.
    std::size_t pos = 0;
    std::int64_t x = 0;
    std::int64_t line = 0;  // lines done from the first decoded row
    auto put = [&](std::uint8_t v) {
        if (x < width && line < height) {
            const std::int64_t row = topDown ? line : height - 1 - line;
            out[row * pitch + x] = v;
        }
        ++x;
    };
    // A pair needs both of its bytes, and decoding stops once every line is done.
    while (pos + 1 < size && line < height) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        // A non-zero first byte is an encoded run of that many pixels of `value`.
        if (count != 0) {
            if (!rle4) {
                // A run within the row at once; what lies past it is dropped.
                const std::int64_t n = x < width ? std::min<std::int64_t>(count, width - x) : 0;
                if (n > 0 && line < height) std::memset(out + (topDown ? line : height - 1 - line) * pitch + x, value, static_cast<std::size_t>(n));
                x += n;
                continue;
            }
            // A 4-bit run alternates the high and low nibble of `value`. For example, count 5 with
            // 0x12 gives 1, 2, 1, 2, 1, stopping at the row's end.
            for (int i = 0; i < count && x < width; ++i) put(static_cast<std::uint8_t>((i & 1) ? value & 0x0F : value >> 4));
            continue;
        }
        // A zero count is an escape. 0 ends the line, 1 ends the bitmap, 2 moves right and down by
        // the next two bytes, and any larger value starts a literal of that many pixels.
        if (value == 0) {
            x = 0;
            ++line;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A move whose two bytes are missing ends decoding.
            if (pos + 1 >= size) break;
            x += data[pos];
            line += data[pos + 1];
            pos += 2;
        } else {
            // A literal takes one byte a pixel, or two pixels a byte at 4 bits, rounded up: 5
            // pixels take 3 bytes.
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            // A literal that runs past the data ends decoding, leaving what was already written.
            if (pos + bytes > size) break;
            if (!rle4) {
                // Literal bytes copied as they stand, cut at the row's end.
                const std::int64_t n = x < width ? std::min<std::int64_t>(value, width - x) : 0;
                if (n > 0 && line < height) std::memcpy(out + (topDown ? line : height - 1 - line) * pitch + x, data + pos, static_cast<std::size_t>(n));
                // Unlike a run, a literal advances `x` by its full length even where it was cut at
                // the row's end.
                x += value;
                // Literals are padded to an even byte count: 3 bytes advance `pos` by 4.
                pos += (bytes + 1) & ~std::size_t{1};
                continue;
            }
            // Pixel i of a 4-bit literal comes from byte i/2: the high nibble for even i, the low
            // one for odd i.
            for (int i = 0; i < value; ++i) {
                const std::uint8_t b = data[pos + (rle4 ? i / 2 : i)];
                put(rle4 ? static_cast<std::uint8_t>((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            pos += (bytes + 1) & ~std::size_t{1};
        }
    }
}

// One row of 1- or 4-bit indices, most significant first, into one index a
// byte: a source byte at a time.
void ExpandBmpRow(const std::uint8_t* src, std::uint8_t* out, std::int64_t width, int bits) {
    // At 4 bits each byte gives two pixels, and an odd width takes its last pixel from the high
    // nibble of one more byte. Width 3 reads byte 0 for pixels 0 and 1, and byte 1's high nibble
    // for pixel 2.
    std::int64_t x = 0;
    if (bits == 4) {
        for (; x + 2 <= width; x += 2, ++src) {
            out[x] = static_cast<std::uint8_t>(*src >> 4);
            out[x + 1] = static_cast<std::uint8_t>(*src & 0x0F);
        }
        if (x < width) out[x] = static_cast<std::uint8_t>(*src >> 4);
        return;
    }
    // At 1 bit each byte gives eight pixels, bit 7 first.
    for (; x + 8 <= width; x += 8, ++src)
        for (int i = 0; i < 8; ++i) out[x + i] = static_cast<std::uint8_t>((*src >> (7 - i)) & 1);
    // The leftover pixels of a width that is not a multiple of 8 come from the next byte, again
    // from bit 7 down.
    for (int i = 0; x < width; ++x, ++i) out[x] = static_cast<std::uint8_t>((*src >> (7 - i)) & 1);
}

// Builds an 8-bit palette format from `count` file entries, which are stored blue, green, red. The
// other palette slots are zeroed, and each copied entry's fourth field is set to 0 in place of the
// file's reserved byte.
void SetPaletteFormat(COLOR_FORMAT* f, const host::RGBQUAD* entries, int count, int highest) {
    InitPAL8ColorFormatNoPalette(f);
    std::memset(f->Palette, 0, sizeof(f->Palette));
    for (int i = 0; i < count; ++i) f->Palette[i] = {entries[i].rgbBlue, entries[i].rgbGreen, entries[i].rgbRed, 0};
    f->HighestPaletteIndex = highest;
}

}  // namespace

int ReadBmpImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    const std::int64_t size = LoaderStreamSize(stream);
    std::uint8_t fileHeader[14];
    // The 14-byte file header must start with the two signature bytes.
    if (!LoaderReadExact(stream, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
    BITMAPINFO_256 info{};
    auto* raw = reinterpret_cast<std::uint8_t*>(&info);
    // Reads the 40-byte info header plus the next 4 bytes. With a 40-byte header these are the
    // first palette entry or the red mask. With a larger header they are the header's own next
    // field, which the bit-field masks then follow.
    if (!LoaderReadExact(stream, raw, 44)) return -1;
    const host::BITMAPINFOHEADER& h = info.bmiHeader;
    // Smaller headers lay their fields out otherwise.
    if (h.biSize < 40) return -1;
    const int bits = h.biBitCount;
    const std::uint32_t compression = h.biCompression;
    if (bits <= 8 && h.biSize > 40) {
        // A larger header (V4, V5) has the palette after its own end, not
        // at byte 40: read from there, so that its fields are not taken
        // for colours.
        if (h.biSize > 1024) return -1;
        // The palette starts right after the header, at 14 plus the header's size.
        stream->Seek(stream->Data, 14 + h.biSize, STREAM_SEEKTYPE_SET);
        // Up to 4 << bits bytes of palette go in at byte 40 (1024 for 8 bits), replacing what the
        // first read put there.
        if (!LoaderReadWhatIsThere(stream, raw + 40, std::size_t{4} << bits)) return -1;
    } else if (bits <= 8) {
        // A file of a small picture with fewer colours than its bit count
        // allows may end inside the full palette: what is there is read,
        // the rest stays 0; the pixels come from their own offset.
        const std::size_t rest = (std::size_t{4} << bits) - 4;
        if (!LoaderReadWhatIsThere(stream, raw + 44, rest)) return -1;
    } else if (compression == host::BI_BITFIELDS) {
        // The green and blue masks follow the red one already at bytes 40-43.
        if (!LoaderReadExact(stream, raw + 44, 8)) return -1;
    }
    // The kept copy has the 40-byte layout whatever the file's header was.
    info.bmiHeader.biSize = 40;
    // The pixel data's offset is at byte 10 of the file header. Every byte from there to the end
    // of the file is taken as pixel data.
    const std::uint32_t offset = LoadLE32(fileHeader + 10);
    if (offset >= size) return -1;
    const std::size_t dataSize = static_cast<std::size_t>(size - offset);
    stream->Seek(stream->Data, offset, STREAM_SEEKTYPE_SET);

    const std::int64_t width = h.biWidth;
    // A negative height marks rows stored top to bottom.
    const std::int64_t height = std::llabs(static_cast<long long>(h.biHeight));
    const bool topDown = h.biHeight < 0;
    if (width <= 0 || height <= 0) return -1;
    // File row size is bits times width rounded up to whole bytes, then to four. For example,
    // width 10 at 4 bits gives 40 bits, that is 5 bytes, padded to 8.
    const std::int64_t srcPitch = Align4((static_cast<std::int64_t>(bits) * width + 7) / 8);
    std::uint32_t masks[3];
    // The masks are only read as masks on the bit-field branch below.
    std::memcpy(masks, raw + 40, 12);

    // RLE data is decoded, 1- and 4-bit rows expanded to a byte a pixel, and listed layouts copied
    // in the file's own format. Everything else (other masks, bit counts or compressions) is
    // redrawn through GDI.
    enum class Route { Rle8, Rle4, Expand, Direct, Gdi } route = Route::Gdi;
    COLOR_FORMAT format{};
    if (compression == host::BI_RLE8) {
        route = Route::Rle8;
        SetPaletteFormat(&format, info.bmiColors, 256, 255);
    } else if (compression == host::BI_RLE4) {
        route = Route::Rle4;
        SetPaletteFormat(&format, info.bmiColors, 16, 15);
    } else if (compression == host::BI_RGB) {
        switch (bits) {
            // A 1-bit image has two palette entries.
            case 1: route = Route::Expand, SetPaletteFormat(&format, info.bmiColors, 2, 15); break;
            case 4: route = Route::Expand, SetPaletteFormat(&format, info.bmiColors, 16, 15); break;
            case 8: route = Route::Direct, SetPaletteFormat(&format, info.bmiColors, 256, 255); break;
            case 16: route = Route::Direct, InitX1R5G5B5ColorFormat(&format); break;
            case 24: route = Route::Direct, InitFullColorFormat(&format); break;
            case 32: route = Route::Direct, InitARGB8ColorFormat(&format); break;
            default: break;
        }
    } else if (compression == host::BI_BITFIELDS) {
        // The first of the two 32-bit mask layouts taken as it is, with no alpha mask.
        if (bits == 32 && masks[0] == 0xFF000000u && masks[1] == 0x00FF0000u && masks[2] == 0x0000FF00u) {
            route = Route::Direct;
            InitColorFormat(&format, 32, masks[0], masks[1], masks[2], 0);
        } else if (bits == 32 && masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu) {
            route = Route::Direct;
            InitXRGB8ColorFormat(&format);
        } else if (bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
            route = Route::Direct;
            InitR5G6B5ColorFormat(&format);
        } else if (bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
            route = Route::Direct;
            InitX1R5G5B5ColorFormat(&format);
        }
    }

    // The output rows, refused past the base-image limit before allocating;
    // the rows the header promises must be in the file.
    std::int32_t rowBytes = 0;
    // Bytes a pixel of the output: the file's own for Direct routes, 3 for the GDI route, and 1
    // for index routes.
    const int outBytes = route == Route::Direct ? (bits + 7) / 8 : route == Route::Gdi ? 3 : 1;
    if (CheckedImageBytes(width, height, outBytes, &rowBytes) < 0) return -1;
    // Direct rows keep the file's pitch so they can be copied whole; the others use the 4-aligned
    // row size.
    const std::int64_t outPitch = route == Route::Direct ? srcPitch : Align4(rowBytes);
    if (outPitch * height > kMaxBaseImageBytes) return -1;
    if ((route == Route::Rle8 || route == Route::Rle4) && !PixelsJustified(width, height, size)) return -1;
    // Uncompressed data must hold every row the header promises. For example, 10×3 pixels at 24
    // bits need a 32-byte pitch, so 96 bytes.
    if ((route == Route::Direct || route == Route::Expand || (route == Route::Gdi && (compression == host::BI_RGB || compression == host::BI_BITFIELDS))) &&
        srcPitch * height > static_cast<std::int64_t>(dataSize))
        return -1;

    auto* data = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(dataSize));
    if (data == nullptr) return -1;
    if (!LoaderReadExact(stream, data, dataSize)) {
        FreeGraphicsMemory(data);
        return -1;
    }
    std::uint8_t* pixels = nullptr;
    std::int32_t pitch = static_cast<std::int32_t>(outPitch);
    const std::size_t outSize = static_cast<std::size_t>(outPitch * height);
    switch (route) {
        case Route::Rle8:
        case Route::Rle4:
            // Zeroed, so pixels the RLE data skips or never reaches read as index 0.
            pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(outSize));
            if (pixels != nullptr)
                DecodeBmpRle(data, dataSize, route == Route::Rle4, topDown, static_cast<int>(width),
                             static_cast<int>(height), pitch, pixels);
            break;
        case Route::Expand:
            pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(outSize));
            if (pixels != nullptr)
                for (std::int64_t y = 0; y < height; ++y)
                    ExpandBmpRow(data + (topDown ? y : height - 1 - y) * srcPitch, pixels + y * outPitch, width, bits);
            break;
        case Route::Direct:
            // Top-down data is already in output order, so the file buffer itself becomes the
            // pixels. Setting `data` to null keeps the later free from releasing it.
            if (topDown) {
                pixels = data;
                data = nullptr;
            } else {
                pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(outSize));
                if (pixels != nullptr)
                    for (std::int64_t y = 0; y < height; ++y)
                        std::memcpy(pixels + y * srcPitch, data + (height - 1 - y) * srcPitch, static_cast<std::size_t>(srcPitch));
            }
            break;
        case Route::Gdi: {
            BASEIMAGE redrawn{};
            // On success the GDI route supplies format, pixels and pitch together, and all three
            // replace the ones chosen above.
            if (DIBToBaseImageThroughGdi(reinterpret_cast<const host::BITMAPINFO*>(&info), data, dataSize, &redrawn) != 1) {
                FreeGraphicsMemory(data);
                return -1;
            }
            format = redrawn.ColorFormat;
            pixels = static_cast<std::uint8_t*>(redrawn.Pixels);
            pitch = redrawn.Pitch;
            break;
        }
    }
    // Frees the file buffer unless the top-down Direct route took it over.
    if (data != nullptr) FreeGraphicsMemory(data);
    // A failed allocation in any route ends here with -1.
    if (pixels == nullptr) return -1;
    return SetLoadedImage(image, format, static_cast<int>(width), static_cast<int>(height), pitch, pixels);
}

int WriteBmpFile(const char16_t* path, const BASEIMAGE* image) {
    const COLOR_FORMAT& f = image->ColorFormat;
    const int width = image->Width;
    const int height = image->Height;
    // Block-compressed, float and channel images have no BMP form here.
    const bool indexed = f.Kind == COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 && f.Depth == 8 && f.BytesPerPixel == 1;
    const bool direct = f.Kind == COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 &&
                        (f.Depth == 16 || f.Depth == 24 || f.Depth == 32) && f.BytesPerPixel * 8 == f.Depth;
    if ((!indexed && !direct) || width <= 0 || height <= 0 || image->Pixels == nullptr) return -1;
    // Output rows are 8-bit indices or 24-bit colour, padded to four bytes: width 5 at 24 bits
    // gives 15 bytes, padded to 16.
    const std::int64_t rowSize = Align4(static_cast<std::int64_t>(width) * (indexed ? 1 : 3));
    if (rowSize * height > kMaxBaseImageBytes) return -1;
    const std::size_t pixelBytes = static_cast<std::size_t>(rowSize * height);

    std::uint8_t fileHeader[14] = {'B', 'M'};
    // Pixels start after the 14-byte file header and the 40-byte info header (54), plus 1024 bytes
    // for 256 palette entries when indexed.
    const std::uint32_t offset = indexed ? 54 + 1024 : 54;
    // The file-size field is the pixel offset plus the pixel bytes.
    StoreLE32(fileHeader + 2, offset + static_cast<std::uint32_t>(pixelBytes));
    StoreLE32(fileHeader + 10, offset);
    const std::size_t infoBytes = indexed ? 40 + 1024 : 40;
    auto* info = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(infoBytes));
    if (info == nullptr) {
        AddLogW(u"BITMAPINFO構造体用メモリの確保に失敗しました\n");
        return -1;
    }
    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(pixelBytes));
    if (pixels == nullptr) {
        FreeGraphicsMemory(info);
        AddLogW(u"グラフィック保存用メモリの確保に失敗しました\n");
        return -1;
    }
    // The header stores a positive height, so rows are bottom-up. Compression and the fields not
    // set here stay 0 from the zeroed allocation.
    StoreLE32(info, 40);
    StoreLE32(info + 4, static_cast<std::uint32_t>(width));
    StoreLE32(info + 8, static_cast<std::uint32_t>(height));
    StoreLE16(info + 12, 1);
    StoreLE16(info + 14, indexed ? 8 : 24);
    const auto* src = static_cast<const std::uint8_t*>(image->Pixels);
    if (indexed) {
        // All 256 palette entries are written blue, green, red, leaving each reserved byte 0.
        for (int i = 0; i < 256; ++i) {
            info[40 + i * 4] = f.Palette[i].Blue;
            info[40 + i * 4 + 1] = f.Palette[i].Green;
            info[40 + i * 4 + 2] = f.Palette[i].Red;
        }
        // Source row y goes to file row height-1-y.
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + static_cast<std::size_t>(height - 1 - y) * rowSize, src + static_cast<std::ptrdiff_t>(y) * image->Pitch,
                        static_cast<std::size_t>(width));
    } else {
        // With red in the low byte the first and third bytes are swapped. With red in bits 16-23
        // the bytes in memory are already blue, green, red.
        const bool abgr = f.BytesPerPixel == 4 && f.RedMask == 0xFF && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF0000;
        const bool argb = f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * image->Pitch;
            std::uint8_t* o = pixels + static_cast<std::size_t>(height - 1 - y) * rowSize;
            for (int x = 0; x < width; ++x, o += 3) {
                const std::uint8_t* p = s + x * f.BytesPerPixel;
                if (abgr) {
                    o[0] = p[2], o[1] = p[1], o[2] = p[0];
                } else if (argb && (f.BytesPerPixel == 4 || f.BytesPerPixel == 3)) {
                    o[0] = p[0], o[1] = p[1], o[2] = p[2];
                } else if (f.BytesPerPixel == 2) {
                    // 16-bit channels are shifted to 8 bits without filling the low bits. A 5-bit
                    // 31 becomes 248, and a 10-bit 1023 becomes 255.
                    const std::uint32_t v = LoadLE16(p);
                    auto channel = [&](std::uint32_t mask, int shift, int width8) {
                        // Channels wider than 8 bits (dumps may have them) keep their top bits.
                        const std::uint32_t c = ChannelValue(v, mask, shift);
                        return static_cast<std::uint8_t>(width8 <= 8 ? c << (8 - width8) : c >> (width8 - 8));
                    };
                    o[0] = channel(f.BlueMask, f.BlueShift, f.BlueWidth);
                    o[1] = channel(f.GreenMask, f.GreenShift, f.GreenWidth);
                    o[2] = channel(f.RedMask, f.RedShift, f.RedWidth);
                } else {
                    // Any other layout, such as 32-bit with other masks or 24-bit with red low, is
                    // read pixel by pixel.
                    int r = 0, g = 0, b = 0, a = 0;
                    GetBaseImagePixel(const_cast<BASEIMAGE*>(image), x, y, &r, &g, &b, &a);
                    o[0] = static_cast<std::uint8_t>(b), o[1] = static_cast<std::uint8_t>(g), o[2] = static_cast<std::uint8_t>(r);
                }
            }
        }
    }
    // Any existing file is deleted before the new one is opened.
    DeleteFileByPath(path);
    const host::HANDLE file = OpenFileForWrite(path);
    bool ok = file != nullptr;
    if (!ok) {
        AddLogW(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
    } else {
        // A failed write skips the later ones. The file is closed in every case, and both buffers
        // are freed on success and failure alike.
        ok = WriteAllToFile(file, fileHeader, 14) && WriteAllToFile(file, info, infoBytes) &&
             WriteAllToFile(file, pixels, pixelBytes);
        CloseFileForWrite(file);
    }
    FreeGraphicsMemory(info);
    FreeGraphicsMemory(pixels);
    return ok ? 0 : -1;
}

}  // namespace VuDav
