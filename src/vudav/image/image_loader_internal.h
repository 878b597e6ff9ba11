// Helpers the image loaders share: exact reads, stream sizes, the memory
// image behind a memory stream, byte order and the size limit of a pixel
// block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>

#include "host/pixel_budget.h"
#include "vudav/image/image_loader.h"

namespace VuDav {

// The largest pixel block a loader makes: what a 32-bit pitch times height
// can address, the limit of every base image.
inline constexpr std::int64_t kMaxBaseImageBytes = std::numeric_limits<std::int32_t>::max();

// Whether the file's bytes justify a width x height image (the rule of
// host/pixel_budget.h, which the imaging component keeps too), checked
// before anything is allocated; false too for a size no base image has.
inline bool PixelsJustified(std::int64_t width, std::int64_t height, std::int64_t fileBytes) {
    return ImageSizeFits(width, height) && fileBytes >= 0 &&
           host::PixelsJustified(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                 static_cast<std::uint64_t>(fileBytes));
}

// Pitch of `bytesPerPixel` times `width` (unpadded) when the size is one the
// library makes (ImageSizeFits) and pitch times height stays within
// kMaxBaseImageBytes; -1 otherwise.
inline std::int64_t CheckedImageBytes(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel,
                                      std::int32_t* pitch) {
    if (!ImageSizeFits(width, height) || bytesPerPixel <= 0) return -1;
    if (width > kMaxBaseImageBytes / bytesPerPixel) return -1;
    const std::int64_t p = width * bytesPerPixel;
    if (p > kMaxBaseImageBytes / height) return -1;
    if (pitch) *pitch = static_cast<std::int32_t>(p);
    return p * height;
}

// Reads exactly `size` bytes; false when fewer were there (the stream read
// alone reports a cut-off last element as read).
inline bool LoaderReadExact(LOADER_STREAM* s, void* buffer, std::size_t size) {
    if (size == 0) return true;
    if (size > 0xFFFFFFFFu) return false;
    const std::int64_t before = s->Tell(s->Data);
    if (s->Read(buffer, static_cast<std::uint32_t>(size), 1, s->Data) == 0) return false;
    return s->Tell(s->Data) - before == static_cast<std::int64_t>(size);
}

// Reads up to `size` bytes, what the stream still holds of them; false only
// when nothing at all was left (the stream read's own failure).
inline bool LoaderReadWhatIsThere(LOADER_STREAM* s, void* buffer, std::size_t size) {
    if (size == 0) return true;
    if (size > 0xFFFFFFFFu) return false;
    return s->Read(buffer, static_cast<std::uint32_t>(size), 1, s->Data) != 0;
}

// The size of the stream, its position kept.
inline std::int64_t LoaderStreamSize(LOADER_STREAM* s) {
    const std::int64_t pos = s->Tell(s->Data);
    s->Seek(s->Data, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = s->Tell(s->Data);
    s->Seek(s->Data, pos, STREAM_SEEKTYPE_SET);
    return size;
}

// The memory image behind a memory stream, or null for any other stream.
inline const MEMORY_STREAM* LoaderMemoryImage(const LOADER_STREAM* s) {
    if (s->Read != ReadMemStream) return nullptr;
    return reinterpret_cast<const MEMORY_STREAM*>(s->Data);
}

inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t LoadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreLE16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Fills a loader's result: a single image (no mips, no cube faces) that
// owns `pixels`. 0, the loader's success.
inline int SetLoadedImage(BASEIMAGE* image, const COLOR_FORMAT& format, int width, int height, std::int32_t pitch,
                          void* pixels) {
    image->ColorFormat = format;
    image->Width = width;
    image->Height = height;
    image->Pitch = pitch;
    image->Pixels = pixels;
    image->MipCount = 0;
    image->CubeFlag = 0;
    return 0;
}

// The grey ramp scales of 1-, 2- and 4-bit samples.
inline std::uint8_t ScaleGreySample(unsigned value, int bits) {
    switch (bits) {
        case 1: return value ? 255 : 0;
        case 2: return static_cast<std::uint8_t>(value * 85);
        case 4: return static_cast<std::uint8_t>(value * 17);
        default: return static_cast<std::uint8_t>(value);
    }
}

}  // namespace VuDav
