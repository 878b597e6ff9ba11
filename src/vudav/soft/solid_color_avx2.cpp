// The 32-bit alpha-blend row of the solid-colour shapes with 256-bit
// vectors, compiled for processors that have them and chosen at run time.
#include "vudav/soft/solid_color_internal.h"

#if VUDAV_SOFT_HAVE_AVX2_ROWS
#include <immintrin.h>

namespace VuDav::soft {

// The arithmetic of SolidBlend32::Row, eight pixels at a time.
__attribute__((target("avx2"))) int SolidBlendRow32Avx2(const SolidBlend32& blend, std::uint8_t* d, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i q = _mm256_set1_epi16(static_cast<short>(blend.Q));
    const __m256i ep = _mm256_set1_epi64x(static_cast<long long>(blend.Lanes()));
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(d + 4 * i);
        const __m256i dv = _mm256_loadu_si256(p);
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), q), ep), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), q), ep), 8);
        const __m256i mixed = _mm256_andnot_si256(top, _mm256_packus_epi16(lo, hi));
        _mm256_storeu_si256(p, _mm256_or_si256(mixed, _mm256_and_si256(dv, top)));
    }
    return i;
}

__attribute__((target("avx2"))) int FillRunAvx2(std::uint8_t* d, int bytes, std::uint32_t pattern) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(pattern));
    int i = 0;
    for (; i + 32 <= bytes; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), v);
    return i;
}

}  // namespace VuDav::soft
#endif
