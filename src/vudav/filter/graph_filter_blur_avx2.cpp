// The blur rows with 256-bit vectors, for processors that have them; the
// Gauss body asks the software renderer's switch whether to use them.
#include <immintrin.h>

#include <cstdint>

// Everything below, the shared row template included, is compiled for
// processors with AVX2; only BlurRunAvx2 is called, and only on them. The
// standard headers come first so that none of their inline functions is made
// with AVX2 instructions here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "vudav/filter/graph_filter_blur_internal.h"

#if VUDAV_FILTER_HAVE_VECTOR_ROWS

namespace VuDav::filter {

namespace {

#define AVX2_FN static inline __attribute__((always_inline))

struct Avx2Ops {
    using Vec = __m256i;
    static constexpr int kBytes = 32;
    AVX2_FN Vec Zero() { return _mm256_setzero_si256(); }
    AVX2_FN Vec Set32(std::int32_t v) { return _mm256_set1_epi32(v); }
    AVX2_FN Vec Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    AVX2_FN void Store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    AVX2_FN Vec UnpackLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    AVX2_FN Vec UnpackHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    AVX2_FN Vec UnpackLo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    AVX2_FN Vec UnpackHi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    AVX2_FN Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    AVX2_FN Vec Shl16(Vec a, int n) { return _mm256_slli_epi16(a, n); }
    AVX2_FN Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    AVX2_FN Vec Madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    AVX2_FN Vec Sar32(Vec a, int n) { return _mm256_srai_epi32(a, n); }
    // The unpacks and packs both work within 128-bit lanes, so packing
    // after unpacking gives the bytes back in their order.
    AVX2_FN Vec Pack32To16(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
    AVX2_FN Vec Pack16To8(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
};

#undef AVX2_FN

template <int kN>
void RunAvx2(const BlurTaps& taps, const BlurPairWeights& weights,
                                              std::uint8_t* out, int len, int* done) {
    BlurRunVector<Avx2Ops, kN>(taps, weights, out, len, done);
}

}  // namespace

void BlurRunAvx2(const BlurTaps& taps, int n, const BlurPairWeights& weights, std::uint8_t* out, int len,
                 int* done) {
    switch (n) {
        case 4: RunAvx2<4>(taps, weights, out, len, done); break;
        case 8: RunAvx2<8>(taps, weights, out, len, done); break;
        default: RunAvx2<16>(taps, weights, out, len, done); break;
    }
}

}  // namespace VuDav::filter

#endif
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
