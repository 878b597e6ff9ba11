// Lane helpers the 128-bit row kernels share. Each is a few instructions and
// inlines into the row loop; constants built here are hoisted out of it.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace VuDav::soft {

// Bits set in mask come from a, the others from b.
inline __m128i SelectBits(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// floor(v P / 255) in each 16-bit lane, for v P below 2^16, by
// floor(y / 255) = ((y + 1) x 257) >> 16, exact for every y below 2^16.
inline __m128i ScaleBy255(__m128i v, __m128i param) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, param), _mm_set1_epi16(1)), _mm_set1_epi16(257));
}

// R5G6B5 pixels in 16-bit lanes, each field worked in its own lane by
// f(source field, destination field) and joined again.
template <class F>
inline __m128i Map565(__m128i s, __m128i d, F f) {
    const __m128i mask5 = _mm_set1_epi16(0x1F), mask6 = _mm_set1_epi16(0x3F);
    const __m128i r = f(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11));
    const __m128i g = f(_mm_and_si128(_mm_srli_epi16(s, 5), mask6), _mm_and_si128(_mm_srli_epi16(d, 5), mask6));
    const __m128i b = f(_mm_and_si128(s, mask5), _mm_and_si128(d, mask5));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}
// The same with the source fields alone.
template <class F>
inline __m128i Map565(__m128i s, F f) {
    return Map565(s, s, [&](__m128i sf, __m128i) { return f(sf); });
}

}  // namespace VuDav::soft
#endif
