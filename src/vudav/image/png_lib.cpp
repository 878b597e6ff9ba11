// PNG through libpng: the reader for whatever the own decoder refuses
// (interlaced images above all).
//
// libpng reports errors by longjmp: between the setjmp and the libpng calls
// no object with a destructor may be alive, and every local that changes
// after the setjmp and is read after a jump is volatile.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "vudav/file/win_file.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/image_writer.h"
#include "vudav/image/image_writer_internal.h"
#include "vudav/image/png_internal.h"

namespace VuDav {

namespace {

struct PngSource {
    LOADER_STREAM* Stream;
    std::int64_t Size;
};

void ReadFromStream(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    const std::int64_t pos = src->Stream->Tell(src->Stream->Data);
    if (length > static_cast<std::uint64_t>(src->Size - pos) || !LoaderReadExact(src->Stream, out, length))
        png_error(png, "Read Error");
    // libpng sizes a chunk's buffer from its length before reading it, and
    // takes a length past its own limit for a warning only: a chunk must
    // end, with its CRC, inside the file.
    if ((png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && length == 8 &&
        LoadBE32(out) + std::uint64_t{4} > static_cast<std::uint64_t>(src->Size - pos - 8))
        png_error(png, "chunk past the end of the file");
}

// Converts the rows libpng delivered (BGR order, one byte a sample) into
// the output format; `out` may be `in` when the layout already fits.
void ConvertLibRows(const std::uint8_t* in, std::size_t inPitch, std::uint8_t* out, std::size_t outPitch,
                    int width, int height, int colorType, int depth, bool hasTrns, const png_color_16& key) {
    const bool packed = depth < 8;
    // Keys as the own decoder compares them: low byte up to 8 bits, high
    // byte of 16-bit samples.
    auto k = [&](png_uint_16 v) { return static_cast<std::uint8_t>(depth == 16 ? v >> 8 : v & 0xFF); };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = in + static_cast<std::size_t>(y) * inPitch;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * outPitch;
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
                if (!hasTrns) {
                    if (packed)
                        for (int x = 0; x < width; ++x) d[x] = ScaleGreySample(s[x], depth);
                } else {
                    for (int x = 0; x < width; ++x, d += 4) {
                        d[0] = d[1] = d[2] = ScaleGreySample(s[x], depth);
                        d[3] = s[x] == k(key.gray) ? 0 : 255;
                    }
                }
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                for (int x = 0; x < width; ++x, s += 2, d += 4) {
                    d[0] = d[1] = d[2] = s[0];
                    d[3] = s[1];
                }
                break;
            case PNG_COLOR_TYPE_RGB:
                if (hasTrns) {
                    for (int x = 0; x < width; ++x, s += 3, d += 4) {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                        d[3] = s[2] == k(key.red) && s[1] == k(key.green) && s[0] == k(key.blue) ? 0 : 255;
                    }
                }
                break;
            default: break;
        }
    }
}

// libpng's own handlers print to the standard error; a damaged image is
// refused quietly like every other loader's, and warnings change nothing.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

int ReadPngImageLib(LOADER_STREAM* stream, BASEIMAGE* image) {
    std::uint8_t sig[8];
    if (!LoaderReadExact(stream, sig, 8)) return -1;
    stream->Seek(stream->Data, 0, STREAM_SEEKTYPE_SET);
    if (std::memcmp(sig, kPngSignature, 8) != 0) return -1;

    PngSource source{stream, LoaderStreamSize(stream)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (png == nullptr) return -1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    std::uint8_t* volatile libBlock = nullptr;
    png_bytep* volatile rows = nullptr;
    std::uint8_t* volatile pixels = nullptr;
    std::uint8_t* volatile converted = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        if (libBlock != nullptr) png_free(png, libBlock);
        if (rows != nullptr) png_free(png, rows);
        if (pixels != nullptr) FreeGraphicsMemory(pixels);
        if (converted != nullptr) FreeGraphicsMemory(converted);
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    // The limits of a base image: libpng refuses a larger header before it
    // sizes anything by it. Chunks are bounded by the file (see
    // ReadFromStream); what libpng inflates from one (text, colour
    // profiles) by libpng's default of 8 MB or the file size, and never past
    // what the file could inflate to at zlib's largest ratio; at most 1000
    // text, palette-suggestion and unknown chunks are kept.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    const std::uint64_t inflatable = static_cast<std::uint64_t>(source.Size) * 1032 + 1024;
    const std::uint64_t chunkLimit = source.Size < 8000000 ? 8000000 : static_cast<std::uint64_t>(source.Size);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(chunkLimit < inflatable ? chunkLimit : inflatable));
    png_set_chunk_cache_max(png, 1000);
    png_set_read_fn(png, &source, ReadFromStream);
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_packswap(png);
    png_set_bgr(png);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);

    // Nothing is allocated for more rows than the file's data could
    // inflate to.
    const int samples = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                        : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                           ? 2
                                                                                           : 1;
    const std::uint64_t rawBytes =
        (static_cast<std::uint64_t>(width) * samples * static_cast<std::uint64_t>(depth) + 7) / 8 * height;
    if (rawBytes > static_cast<std::uint64_t>(source.Size) * 1032 + 1024 || !PixelsJustified(width, height, source.Size))
        png_error(png, "too large");
    png_bytep trnsAlpha = nullptr;
    int trnsCount = 0;
    png_color_16p trnsColor = nullptr;
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0 &&
                         png_get_tRNS(png, info, &trnsAlpha, &trnsCount, &trnsColor) != 0;
    COLOR_FORMAT format{};
    const int outBpp = SetPngOutputFormat(&format, colorType, hasTrns);
    std::int32_t outPitch = 0;
    if (outBpp == 0 || CheckedImageBytes(width, height, outBpp, &outPitch) < 0 ||
        static_cast<std::uint64_t>(rowBytes) * height > static_cast<std::uint64_t>(kMaxBaseImageBytes))
        png_error(png, "too large");

    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
    libBlock = static_cast<std::uint8_t*>(png_malloc(png, rowBytes * height));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = libBlock + rowBytes * y;
    png_read_image(png, rows);
    pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(rowBytes * height));
    if (pixels == nullptr) png_error(png, "no memory");
    std::memcpy(pixels, libBlock, rowBytes * height);
    png_free(png, libBlock);
    libBlock = nullptr;
    png_free(png, rows);
    rows = nullptr;
    png_read_end(png, nullptr);

    std::int32_t pitch = static_cast<std::int32_t>(rowBytes);
    const png_color_16 key = hasTrns && trnsColor != nullptr ? *trnsColor : png_color_16{};
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == 0) png_error(png, "no palette");
        if (entries > 256) entries = 256;
        for (int i = 0; i < entries; ++i) format.Palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        if (hasTrns)
            for (int i = 0; i < entries; ++i) format.Palette[i].Alpha = i < trnsCount ? trnsAlpha[i] : 255;
        format.HighestPaletteIndex = entries - 1;
    } else if ((colorType == PNG_COLOR_TYPE_GRAY && !hasTrns) ||
               (colorType == PNG_COLOR_TYPE_RGB && !hasTrns) || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        ConvertLibRows(pixels, rowBytes, pixels, rowBytes, static_cast<int>(width), static_cast<int>(height),
                       colorType, depth, hasTrns, key);
    } else {
        converted = static_cast<std::uint8_t*>(
            VD_GRAPHICS_ALLOC(static_cast<std::size_t>(outPitch) * static_cast<std::size_t>(height)));
        if (converted == nullptr) png_error(png, "no memory");
        ConvertLibRows(pixels, rowBytes, converted, static_cast<std::size_t>(outPitch), static_cast<int>(width),
                       static_cast<int>(height), colorType, depth, hasTrns, key);
        FreeGraphicsMemory(pixels);
        pixels = converted;
        converted = nullptr;
        pitch = outPitch;
    }
    png_destroy_read_struct(&png, &info, nullptr);

    return SetLoadedImage(image, format, static_cast<int>(width), static_cast<int>(height), pitch, pixels);
}

namespace {

// A write that does not take every byte ends the write with a libpng error.
void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
    if (!WriteAllToFile(static_cast<host::HANDLE>(png_get_io_ptr(png)), data, length)) png_error(png, "Write Error");
}
void FlushNothing(png_structp) {}

}  // namespace

int WritePngFile(const char16_t* path, const BASEIMAGE* image, int compressionLevel) {
    if (image->Width <= 0 || image->Height <= 0) return -1;
    DeleteFileByPath(path);
    const host::HANDLE file = OpenFileForWrite(path);
    if (file == nullptr) return -1;
    const int height = image->Height;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        if (png != nullptr) png_destroy_write_struct(&png, nullptr);
        CloseFileForWrite(file);
        return -1;
    }
    std::uint8_t** volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        FreeImageRows(rows, height);
        CloseFileForWrite(file);
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, file, WriteToFile, FlushNothing);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, compressionLevel);
    const bool alpha = image->ColorFormat.AlphaWidth != 0;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->Width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    rows = MakeImageRows(image, alpha);
    if (rows == nullptr) png_error(png, "no memory");
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    CloseFileForWrite(file);
    FreeImageRows(rows, height);
    return 0;
}

}  // namespace VuDav
