// The one rule every image reader keeps, the library's loaders and the
// imaging component's decoders alike, before it allocates or zeroes any
// pixel: how many pixels a file's size justifies.
//
// Many forms can state a size their bytes do not pay for: run-length data
// that ends early and leaves the rest 0, a cut-off JPEG completed in grey, a
// flat WebP or AVIF that codes 16384 x 16384 pixels in thirty bytes. Without
// a bound a tiny file makes the reader zero and walk gigabytes. An image is
// taken at any size up to kFreePixels (a 3840 x 2160 screen fits, so does
// every real picture a game shows whole), and past that only while the
// file holds a byte for every kMaxPixelsPerFileByte pixels, more than real
// pictures pack into one. A flat picture past that size is refused, however
// valid: no game needs one, and a hostile file is exactly that.
#pragma once
#include <cstdint>

namespace host {

inline constexpr std::uint64_t kFreePixels = std::uint64_t{1} << 23;
inline constexpr std::uint64_t kMaxPixelsPerFileByte = 2048;

// Whether width x height pixels are justified by a file of fileBytes bytes.
inline constexpr bool PixelsJustified(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
    // Sides past 2^32 cannot come from any reader; their product would wrap.
    if (width >> 32 || height >> 32) return false;
    const std::uint64_t pixels = width * height;
    return pixels <= kFreePixels || pixels / kMaxPixelsPerFileByte <= fileBytes;
}

}  // namespace host
