// The YUV conversion's and the graph blend's rows with 256-bit vectors, for
// processors that have them; the callers ask the software renderer's switch
// whether to use them.
#include <immintrin.h>

#include <cstdint>

// Everything below is compiled for processors with AVX2 and called only on
// them; the standard headers come first so that none of their inline
// functions is made with AVX2 instructions here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "vudav/filter/graph_filter_blend_rows.h"
#include "vudav/filter/graph_filter_rows_internal.h"
#define VUDAV_FILTER_AVX2_OPS
#include "vudav/filter/graph_filter_vector_ops.h"

#if VUDAV_FILTER_HAVE_VECTOR_ROWS

namespace VuDav::filter {

namespace {


}  // namespace

int BlendWeightAvx2(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels) {
    return BlendWeightVector<Avx2Ops>(src, target, blend, r, out, pixels);
}

int BlendTargetAvx2(int type, const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes) {
    switch (type) {
        case 2: return BlendTargetVector<Avx2Ops, 2>(c, b, t, bytes);
        case 3: return BlendTargetVector<Avx2Ops, 3>(c, b, t, bytes);
        case 4: return BlendTargetVector<Avx2Ops, 4>(c, b, t, bytes);
        case 5: return BlendTargetVector<Avx2Ops, 5>(c, b, t, bytes);
        case 6: return BlendTargetVector<Avx2Ops, 6>(c, b, t, bytes);
        case 9: return BlendTargetVector<Avx2Ops, 9>(c, b, t, bytes);
        case 10: return BlendTargetVector<Avx2Ops, 10>(c, b, t, bytes);
        case 12: return BlendTargetVector<Avx2Ops, 12>(c, b, t, bytes);
        case 13: return BlendTargetVector<Avx2Ops, 13>(c, b, t, bytes);
        default: return 0;
    }
}

void YuvRowAvx2(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                int width, int* done) {
    const __m256i low = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i y = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 4 * x)), low);
        __m256i px = _mm256_or_si256(_mm256_or_si256(y, _mm256_slli_epi32(y, 8)), _mm256_slli_epi32(y, 16));
        if (right) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 4 * x));
            px = _mm256_or_si256(px, _mm256_slli_epi32(a, 24));
        } else {
            px = _mm256_or_si256(px, opaque);
        }
        // The unpacks work within 128-bit lanes: pixels 0, 1, 4, 5 and 2,
        // 3, 6, 7; the terms are put in the same order.
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + 4 * x));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + 4 * x + 16));
        const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(px, zero), _mm256_permute2x128_si256(t0, t1, 0x20));
        const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(px, zero), _mm256_permute2x128_si256(t0, t1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_packus_epi16(lo, hi));
    }
    *done = x;
}

}  // namespace VuDav::filter

#endif
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
