// The software YUV conversion: the UV layout, the chroma terms once per UV
// pixel for its whole block, and the rows that add them to the luma.
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_rows_internal.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav {

namespace filter {

namespace {

// The fixed-point sum y x 32768 + t, held to 0 .. 255 x 32768 and shifted
// down by 15, equals y + (t >> 15) held to 0-255 (y x 32768 has no bits
// below the shift), so the rows add a 16-bit term to the luma.
inline std::uint8_t AddClamped(int y, int term) { return static_cast<std::uint8_t>(ClampI(y + term, 0, 255)); }

}  // namespace

// The per-pixel form: only the first byte of each luma pixel is read, and right is indexed at 4x
// from its own start while the other pointers advance.
void YuvRowPlain(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                 int width) {
    for (int x = 0; x < width; ++x, luma += 4, out += 4, terms += 4) {
        const int y = luma[0];
        out[0] = AddClamped(y, terms[0]);
        out[1] = AddClamped(y, terms[1]);
        out[2] = AddClamped(y, terms[2]);
        // With right null the alpha is 255 plus terms[3]; GraphFilterSoft_YUVToRGB sets that term
        // to 0 in this case, leaving alpha 255.
        out[3] = AddClamped(right ? right[4 * x] : 255, terms[3]);
    }
}

#if VUDAV_FILTER_HAVE_VECTOR_ROWS
// Four pixels a step; *done gets the count written, a multiple of 4, and the caller does the rest.
void YuvRowSse2(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                int width, int* done) {
    const __m128i low = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i y = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 4 * x)), low);
        // The masked luma byte is copied into the B, G and R bytes of its pixel.
        __m128i px = _mm_or_si128(_mm_or_si128(y, _mm_slli_epi32(y, 8)), _mm_slli_epi32(y, 16));
        if (right) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 4 * x));
            // Shifting a 32-bit pixel left by 24 keeps only its first byte, now in the alpha
            // place.
            px = _mm_or_si128(px, _mm_slli_epi32(a, 24));
        } else {
            px = _mm_or_si128(px, opaque);
        }
        // t0 holds the terms of pixels 0-1 and t1 those of pixels 2-3, already the order the
        // 128-bit unpacks give, so no permute is needed here.
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + 4 * x));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + 4 * x + 8));
        // A luma byte plus a term fits easily in a 16-bit lane, and the unsigned saturating pack
        // then holds it to 0-255 exactly as AddClamped does.
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(px, zero), t0);
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(px, zero), t1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(lo, hi));
    }
    *done = x;
}
#endif

void YuvRow(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
            int width) {
    int x = 0;
#if VUDAV_FILTER_HAVE_VECTOR_ROWS
    // Width 13 with AVX2: 8 pixels there, 4 by the SSE2 form, and the last one by the plain loop.
    if (soft::HasAvx2Rows()) YuvRowAvx2(luma, right, terms, out, width, &x);
    int more = 0;
    // right is advanced only when present, so a null right stays null and the later forms still
    // use alpha 255.
    YuvRowSse2(luma + 4 * x, right ? right + 4 * x : nullptr, terms + 4 * x, out + 4 * x, width - x, &more);
    x += more;
#endif
    YuvRowPlain(luma + 4 * x, right ? right + 4 * x : nullptr, terms + 4 * x, out + 4 * x, width - x);
}

}  // namespace filter

int GraphFilter_YUVLayout(int srcWidth, int srcHeight, int uvWidth, int uvHeight, int* blockWidth,
                          int* blockHeight) {
    struct Layout {
        int w, h, bw, bh;
    };
    const Layout layouts[] = {{srcWidth, srcHeight, 1, 1},
                              {srcWidth / 2, srcHeight / 2, 2, 2},
                              {srcWidth / 2, srcHeight, 2, 1},
                              {srcWidth, srcHeight / 2, 1, 2},
                              {srcWidth / 4, srcHeight, 4, 1}};
    // The first matching layout wins, in the order listed.
    for (const Layout& l : layouts) {
        if (uvWidth == l.w && uvHeight == l.h) {
            *blockWidth = l.bw;
            *blockHeight = l.bh;
            return 0;
        }
    }
    return -1;
}

int GraphFilterSoft_YUVToRGB(const BASEIMAGE* luma, const BASEIMAGE* uv, BASEIMAGE* dest, int blockWidth,
                             int blockHeight, int alphaFromRight, int* writtenWidth, int* writtenHeight) {
    using namespace filter;
    if (!IsPixelImage(luma) || !IsPixelImage(uv) || !IsPixelImage(dest) || luma->Pixels == dest->Pixels) return -1;
    if ((blockWidth != 1 && blockWidth != 2 && blockWidth != 4) || (blockHeight != 1 && blockHeight != 2)) return -1;
    // Integer division drops partial blocks: a dest 5 wide with blockWidth 2 gives 2 blocks, w =
    // 4, and column 4 is not written.
    const int blocksX = dest->Width / blockWidth, blocksY = dest->Height / blockHeight;
    const int w = blocksX * blockWidth, h = blocksY * blockHeight;
    // What the blocks read must lie inside the images: the luma (and its
    // right half) under the written pixels, a UV pixel (and its right-half
    // partner) per block.
    const int lumaShift = alphaFromRight ? luma->Width / 2 : 0, uvShift = alphaFromRight ? uv->Width / 2 : 0;
    if (w + lumaShift > luma->Width || h > luma->Height || blocksX + uvShift > uv->Width || blocksY > uv->Height)
        return -1;
    *writtenWidth = w;
    *writtenHeight = h;
    // The written extent is reported before this early return, so a zero extent gives 0 with
    // nothing written.
    if (w == 0 || h == 0) return 0;

    // One row of terms, refilled for each UV row and shared by the blockHeight luma rows beneath
    // it.
    std::vector<std::int16_t> terms(static_cast<std::size_t>(w) * 4);
    for (int j = 0; j < blocksY; ++j) {
        const std::uint8_t* uvRow = Row(uv, j);
        for (int i = 0; i < blocksX; ++i) {
            const int u = uvRow[4 * i] - 128, v = uvRow[4 * i + 1] - 128;
            // The red coefficient applied to the V of the UV pixel uvShift to the right, so alpha
            // becomes the right-half luma plus the red term.
            const int a = alphaFromRight ? (45940 * (uvRow[4 * (i + uvShift) + 1] - 128)) >> 15 : 0;
            // 15-bit fixed-point coefficients: u = 127 gives (58064 x 127) >> 15 = 225 for B, and
            // v = 127 gives (45940 x 127) >> 15 = 178 for R.
            const std::int16_t t[4] = {static_cast<std::int16_t>((58064 * u) >> 15),
                                       static_cast<std::int16_t>((-11272 * u - 23396 * v) >> 15),
                                       static_cast<std::int16_t>((45940 * v) >> 15), static_cast<std::int16_t>(a)};
            // Block i starts at pixel i x blockWidth, and each of its blockWidth pixels gets the
            // same four terms.
            std::int16_t* block = &terms[static_cast<std::size_t>(i) * blockWidth * 4];
            for (int k = 0; k < blockWidth; ++k)
                for (int c = 0; c < 4; ++c) block[4 * k + c] = t[c];
        }
        for (int k = 0; k < blockHeight; ++k) {
            const int y = j * blockHeight + k;
            const std::uint8_t* lumaRow = Row(luma, y);
            YuvRow(lumaRow, alphaFromRight ? lumaRow + 4 * lumaShift : nullptr, terms.data(), Row(dest, y), w);
        }
    }
    return 0;
}

}  // namespace VuDav
