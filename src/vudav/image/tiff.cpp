// TIFF through libtiff's client procedures over a loader stream, read as
// RGBA strips.
#include <tiffio.h>

#include <cstring>

#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

namespace {

struct TiffClient {
    LOADER_STREAM* Stream;
    std::int64_t End;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* c = static_cast<TiffClient*>(handle);
    const std::int64_t left = c->End - c->Stream->Tell(c->Stream->Data);
    if (left <= 0 || size <= 0) return 0;
    const std::int64_t n = size < left ? size : left;
    const std::size_t got = c->Stream->Read(buffer, 1, static_cast<std::uint32_t>(n), c->Stream->Data);
    return static_cast<tmsize_t>(got);
}

// libtiff opens read-only here; a write reports its size and writes nothing.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t size) { return size; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* c = static_cast<TiffClient*>(handle);
    const int origin = whence == SEEK_CUR ? STREAM_SEEKTYPE_CUR : whence == SEEK_END ? STREAM_SEEKTYPE_END
                                                                                      : STREAM_SEEKTYPE_SET;
    c->Stream->Seek(c->Stream->Data, static_cast<std::int64_t>(offset), origin);
    return static_cast<toff_t>(c->Stream->Tell(c->Stream->Data));
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<toff_t>(static_cast<TiffClient*>(handle)->End); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// A damaged image is refused quietly like every other loader's.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

int ReadTiffImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    TiffClient client{stream, LoaderStreamSize(stream)};
    std::uint8_t order[2];
    if (!LoaderReadExact(stream, order, 2)) return -1;
    if (order[0] != order[1] || (order[0] != 'I' && order[0] != 'M')) return -1;
    stream->Seek(stream->Data, -2, STREAM_SEEKTYPE_CUR);

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return -1;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // No single block of libtiff's beyond what a base image may hold.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxBaseImageBytes));
    TIFF* tif = TIFFClientOpenExt("Read", "r", &client, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) return -1;

    std::uint32_t height = 0, width = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 0) rowsPerStrip = height;
    std::int32_t pitch = 0;
    const std::int64_t bytes = CheckedImageBytes(width, height, 4, &pitch);
    // Nothing is allocated for more pixels than the file's bytes could
    // expand to: 8 one-bit pixels a byte, 1,032 bytes a deflated byte, 4
    // bytes a pixel out.
    constexpr std::int64_t kMaxExpansion = 8 * 1032 * 4;
    if (bytes < 0 || bytes / kMaxExpansion > client.End || !PixelsJustified(width, height, client.End)) {
        TIFFClose(tif);
        return -1;
    }
    // The default (and many files) name more rows a strip than the image
    // has; the strip buffer holds no more rows than that.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    auto* strip = static_cast<std::uint32_t*>(
        VD_GRAPHICS_ALLOC(static_cast<std::size_t>(rowsPerStrip) * width * 4));
    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes)));
    if (strip == nullptr || pixels == nullptr) {
        if (strip != nullptr) FreeGraphicsMemory(strip);
        if (pixels != nullptr) FreeGraphicsMemory(pixels);
        TIFFClose(tif);
        return -1;
    }
    for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
        if (TIFFReadRGBAStrip(tif, top, strip) == 0) {
            FreeGraphicsMemory(strip);
            FreeGraphicsMemory(pixels);
            TIFFClose(tif);
            return -1;
        }
        const std::uint32_t rows = height - top < rowsPerStrip ? height - top : rowsPerStrip;
        // The strip's rows come bottom-up.
        for (std::uint32_t i = 0; i < rows; ++i) {
            const std::uint32_t* in = strip + static_cast<std::size_t>(i) * width;
            std::uint8_t* out = pixels + static_cast<std::size_t>(top + rows - 1 - i) * static_cast<std::size_t>(pitch);
            for (std::uint32_t x = 0; x < width; ++x, out += 4) {
                const std::uint32_t v = in[x];
                out[0] = static_cast<std::uint8_t>(v >> 16);
                out[1] = static_cast<std::uint8_t>(v >> 8);
                out[2] = static_cast<std::uint8_t>(v);
                out[3] = static_cast<std::uint8_t>(v >> 24);
            }
        }
    }
    TIFFClose(tif);
    FreeGraphicsMemory(strip);
    COLOR_FORMAT format{};
    InitARGB8ColorFormat(&format);
    return SetLoadedImage(image, format, static_cast<int>(width), static_cast<int>(height), pitch, pixels);
}

}  // namespace VuDav
