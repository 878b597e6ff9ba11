// Shared pieces of the software filters: image checks, the per-pixel driver
// and the fixed-point helpers several filters use.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/image/base_image.h"

namespace VuDav::filter {

// An ARGB8 image the filters can read or write: pixels, 4 bytes each, a
// pitch that holds a row.
inline bool IsPixelImage(const BASEIMAGE* image) {
    return image != nullptr && image->Pixels != nullptr && image->Width > 0 && image->Height > 0 &&
           image->ColorFormat.BytesPerPixel == 4 &&
           static_cast<std::int64_t>(image->Pitch) >= static_cast<std::int64_t>(image->Width) * 4;
}

inline bool SameSizeImages(const BASEIMAGE* src, const BASEIMAGE* dest) {
    return IsPixelImage(src) && IsPixelImage(dest) && src->Width == dest->Width && src->Height == dest->Height;
}

inline const std::uint8_t* Row(const BASEIMAGE* image, int y) {
    return static_cast<const std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch;
}
inline std::uint8_t* Row(BASEIMAGE* image, int y) {
    return static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch;
}

// Clamp that takes NaN to the lower bound, so no NaN reaches a truncation.
inline float ClampF(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

inline int ClampI(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Luma in 12-bit fixed point: 0 .. 255 x 4094.
inline int Luma12(int b, int g, int r) { return 2404 * g + 1224 * r + 466 * b; }

// x / y, truncated, by one multiplication, for 0 <= x < 2^17 and
// 1 <= y < 512 (the lightness and hue steps divide byte differences shifted
// by 8 by sums of bytes): with m = floor(2^32 / y) + 1 the error x / 2^32
// stays below 1 / y, so the quotient never moves.
inline constexpr std::array<std::uint64_t, 512> kSmallReciprocals = [] {
    std::array<std::uint64_t, 512> m{};
    for (std::uint64_t y = 1; y < 512; ++y) m[y] = (std::uint64_t{1} << 32) / y + 1;
    return m;
}();
inline int DivideSmall(int x, int y) {
    return static_cast<int>((static_cast<std::uint64_t>(x) * kSmallReciprocals[static_cast<unsigned>(y)]) >> 32);
}

// A colour given as four floats 0.0-1.0 as bytes B, G, R, A packed with B
// lowest; premultiplied by its own alpha when asked.
std::uint32_t ColorBytesFromFloats(const float* rgba, bool premultiplied);

// Whether the colour filters may use their 512-bit byte-look-up rows on a
// processor that has them (allowed by default); tests switch them off to
// check the 256- and 128-bit rows on such a processor.
void AllowByteLookupRows(bool allowed);

// Level's gamma table: v(i) = trunc(pow(i / 255, 1 / gamma) x 255), at most
// 255, for a gamma of at least 0.001; kept and rebuilt only when the gamma
// moves by more than 0.0001.
const int* LevelGammaValues(float gamma);

// Runs op(out, in) over every pixel (4 bytes each) of two same-sized images;
// the images may be one. The op sees a pixel's bytes B, G, R, A.
template <class Op>
void ForEachPixel(const BASEIMAGE* src, BASEIMAGE* dest, Op op) {
    const int w = src->Width;
    for (int y = 0; y < src->Height; ++y) {
        const std::uint8_t* s = Row(src, y);
        std::uint8_t* d = Row(dest, y);
        for (int x = 0; x < w; ++x, s += 4, d += 4) op(d, s);
    }
}

}  // namespace VuDav::filter
