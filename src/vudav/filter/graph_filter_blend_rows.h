// The blend's weighting with vector registers, written once over a small set
// of vector operations so that the 128-bit and the 256-bit forms are the
// same code (as the blur's rows are). Included by graph_filter_blend.cpp
// (SSE2) and graph_filter_rows_avx2.cpp under an AVX2 target.
//
// Colour byte c of a pixel with target t and weight e (at most 65,280)
// becomes c + ((e x (t - c)) >> 16); the product is made exactly by one
// 16 x 16 -> 32-bit multiply-add of the pair (t - c) x 128, (t - c) with
// the pair e >> 7, e & 127, both halves within 16 bits. The alpha byte's
// difference is masked to 0, so it keeps the source's alpha.
#pragma once
#include <cstdint>

namespace VuDav::filter {

// weights[x]: the pair e >> 7 (low half) and e & 127 (high half) of pixel x.
template <class V>
inline __attribute__((always_inline)) int BlendWeightVector(const std::uint8_t* src, const std::uint8_t* target,
                                                            const std::int32_t* weights, std::uint8_t* out,
                                                            int pixels) {
    using Vec = typename V::Vec;
    constexpr int kPixels = V::kBytes / 4;
    const Vec zero = V::Zero(), colourOnly = V::ColourMask16();
    int x = 0;
    for (; x + kPixels <= pixels; x += kPixels) {
        const Vec c = V::Load(src + 4 * x), t = V::Load(target + 4 * x);
        const Vec w = V::LoadWeights(weights + x);
        const Vec cLo = V::UnpackLo8(c, zero), cHi = V::UnpackHi8(c, zero);
        const Vec dLo = V::And(V::Sub16(V::UnpackLo8(t, zero), cLo), colourOnly);
        const Vec dHi = V::And(V::Sub16(V::UnpackHi8(t, zero), cHi), colourOnly);
        const Vec d7Lo = V::Shl16(dLo, 7), d7Hi = V::Shl16(dHi, 7);
        // Within each 128-bit lane: pixels 0 and 1 in the low unpack, 2 and
        // 3 in the high one; the weight of pixel k spread by a shuffle.
        const Vec p0 = V::Sar32(V::Madd(V::UnpackLo16(d7Lo, dLo), V::template Spread<0x00>(w)), 16);
        const Vec p1 = V::Sar32(V::Madd(V::UnpackHi16(d7Lo, dLo), V::template Spread<0x55>(w)), 16);
        const Vec p2 = V::Sar32(V::Madd(V::UnpackLo16(d7Hi, dHi), V::template Spread<0xAA>(w)), 16);
        const Vec p3 = V::Sar32(V::Madd(V::UnpackHi16(d7Hi, dHi), V::template Spread<0xFF>(w)), 16);
        const Vec lo = V::Add16(cLo, V::Pack32To16(p0, p1)), hi = V::Add16(cHi, V::Pack32To16(p2, p3));
        V::Store(out + 4 * x, V::Pack16To8(lo, hi));
    }
    return x;
}

}  // namespace VuDav::filter
