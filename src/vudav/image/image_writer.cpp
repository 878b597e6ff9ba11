/*
 * Holds the helpers the writers share: chunked whole-file writes, and the conversion of a base
 * image into separately allocated rows of 8-bit RGB or RGBA samples. The two savers hand straight
 * on to the format writers.
 */
#include "vudav/image/image_writer.h"

#include <cstring>

#include "vudav/file/win_file.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_writer_internal.h"

namespace VuDav {

bool WriteAllToFile(host::HANDLE file, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size != 0) {
        // Data is written in pieces of at most 0x40000000 bytes, so each count fits the 32-bit
        // parameter; 2.5 GiB goes as 1, 1 and 0.5 GiB. Any short or failed write returns false,
        // and zero bytes returns true.
        const std::uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(size);
        std::uint32_t written = 0;
        if (WriteFileData(file, p, chunk, &written) != 0 || written != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// Accepts a null array, and also the null rows a failed MakeImageRows leaves behind.
void FreeImageRows(std::uint8_t** rows, int height) {
    if (rows == nullptr) return;
    for (int y = 0; y < height; ++y)
        if (rows[y] != nullptr) FreeGraphicsMemory(rows[y]);
    FreeGraphicsMemory(rows);
}

std::uint8_t** MakeImageRows(const BASEIMAGE* image, bool withAlpha) {
    const int width = image->Width;
    const int height = image->Height;
    const int channels = withAlpha ? 4 : 3;
    // The array is zeroed, so after a failure partway through, the rows past the last allocated
    // one are null for FreeImageRows.
    auto** rows = static_cast<std::uint8_t**>(VD_GRAPHICS_ALLOC_ZEROED(sizeof(std::uint8_t*) * static_cast<std::size_t>(height)));
    if (rows == nullptr) return nullptr;
    const COLOR_FORMAT& f = image->ColorFormat;
    // The three common layouts are copied directly; they give what the
    // per-pixel read gives.
    const bool bgra = IsARGB8ColorFormat(f);
    const bool bgrx = f.Kind == 0 && f.ChannelCount == 0 && f.BytesPerPixel == 4 && f.RedMask == 0xFF0000 &&
                      f.GreenMask == 0xFF00 && f.BlueMask == 0xFF && f.AlphaWidth == 0;
    const bool bgr = f.Kind == 0 && f.ChannelCount == 0 && f.BytesPerPixel == 3 && f.RedMask == 0xFF0000 &&
                     f.GreenMask == 0xFF00 && f.BlueMask == 0xFF && f.AlphaWidth == 0;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(width) * channels));
        if (row == nullptr) {
            FreeImageRows(rows, height);
            return nullptr;
        }
        rows[y] = row;
        const auto* src = static_cast<const std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch;
        if (bgra || bgrx || bgr) {
            const int step = bgr ? 3 : 4;
            for (int x = 0; x < width; ++x, src += step, row += channels) {
                // These layouts keep blue, green, red and then alpha in memory, so the bytes are
                // swapped to put red first; layouts without alpha get 255.
                row[0] = src[2];
                row[1] = src[1];
                row[2] = src[0];
                if (withAlpha) row[3] = bgra ? src[3] : 255;
            }
            continue;
        }
        for (int x = 0; x < width; ++x, row += channels) {
            int r = 0, g = 0, b = 0, a = 0;
            // Every other format goes through the general per-pixel read.
            GetBaseImagePixel(const_cast<BASEIMAGE*>(image), x, y, &r, &g, &b, &a);
            // Float channels can lie outside 0-1.
            auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[0] = clamp(r);
            row[1] = clamp(g);
            row[2] = clamp(b);
            if (withAlpha) row[3] = clamp(a);
        }
    }
    return rows;
}

int SaveBaseImageToJpegW(const char16_t* path, BASEIMAGE* image, int quality, int samplingFlag) {
    (void)samplingFlag;
    return WriteJpegFile(path, image, quality);
}

int SaveBaseImageToPngW(const char16_t* path, BASEIMAGE* image, int compressionLevel) {
    return WritePngFile(path, image, compressionLevel);
}

}  // namespace VuDav
