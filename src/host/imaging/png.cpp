// PNG payloads of icons through libpng's simplified memory reader, which
// reports damage as a failure rather than by a long jump into our code.
#include <png.h>

#include <cstring>

#include "host/imaging/imaging_internal.h"

namespace host::imaging {
namespace {

// Deflate expands at most 1032 times, and a row byte holds at most 8
// pixels: more pixels than this many times the data bytes cannot be there.
// The pixel budget, tighter past its free size, holds as for every reader.
constexpr std::uint64_t kPixelsPerByte = 1032 * 8;

bool Begin(std::span<const std::uint8_t> data, png_image* image) {
    std::memset(image, 0, sizeof(*image));
    image->version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(image, data.data(), data.size())) return false;
    const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
    if (!ImageFits(image->width, image->height, 4) || pixels > data.size() * kPixelsPerByte ||
        !host::PixelsJustified(image->width, image->height, data.size())) {
        png_image_free(image);
        return false;
    }
    return true;
}

}  // namespace

bool PngSize(std::span<const std::uint8_t> data, std::uint32_t* width, std::uint32_t* height) {
    png_image image;
    if (!Begin(data, &image)) return false;
    *width = image.width;
    *height = image.height;
    png_image_free(&image);
    return true;
}

bool DecodePngBgra(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* out) {
    png_image image;
    if (!Begin(data, &image)) return false;
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    // finish_read frees the reader's state whatever its outcome.
    return png_image_finish_read(&image, nullptr, out, static_cast<png_int_32>(width * 4), nullptr) != 0;
}

}  // namespace host::imaging
