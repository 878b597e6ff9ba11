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

// The weight of each pixel is e = r x (its blend alpha), r 0-256, made in
// the loop: a product of at most 65,280 in the low 16 bits of a 32-bit
// lane, split into the pair (e >> 7, e & 127).
template <class V>
inline __attribute__((always_inline)) int BlendWeightVector(const std::uint8_t* src, const std::uint8_t* target,
                                                            const std::uint8_t* blend, int r, std::uint8_t* out,
                                                            int pixels) {
    using Vec = typename V::Vec;
    constexpr int kPixels = V::kBytes / 4;
    const Vec zero = V::Zero(), colourOnly = V::ColourMask16(), ratio = V::Set32(r), low7 = V::Set32(127);
    int x = 0;
    for (; x + kPixels <= pixels; x += kPixels) {
        const Vec c = V::Load(src + 4 * x), t = V::Load(target + 4 * x);
        const Vec e = V::Mul16(V::Shr32(V::Load(blend + 4 * x), 24), ratio);
        const Vec w = V::Or(V::Shr32(e, 7), V::Shl32(V::And(e, low7), 16));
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

// The target bytes of the blend types that need no division or power, a
// vector of bytes at a time (every byte, the alpha bytes too: their target
// is not used). kType as the blend type numbers: 2 Multiple, 3 Difference,
// 4 Add, 5 Screen, 6 Overlay, 9 Darken, 10 Lighten, 12 HardLight,
// 13 Exclusion. Products of two bytes fit 16 bits, and so do the sums of
// Overlay's upper half, (256 - b) x c + 256 x b <= 65,535, read unsigned.
template <class V, int kType>
inline __attribute__((always_inline)) typename V::Vec BlendTarget16(typename V::Vec c, typename V::Vec b) {
    using Vec = typename V::Vec;
    if constexpr (kType == 2) return V::Shr16(V::Mul16(c, b), 8);
    if constexpr (kType == 5) {
        const Vec full = V::Set16(255);
        return V::Sub16(full, V::Shr16(V::Mul16(V::Sub16(full, c), V::Sub16(full, b)), 8));
    }
    if constexpr (kType == 6 || kType == 12) {
        const Vec low = V::Shr16(V::Mul16(c, b), 7);
        const Vec sum = V::Add16(V::Mul16(V::Sub16(V::Set16(256), b), c), V::Shl16(b, 8));
        const Vec high = V::Min16(V::Sub16(V::Shr16(sum, 7), V::Set16(255)), V::Set16(255));
        const Vec isLow = V::Less16(kType == 6 ? c : b, V::Set16(128));
        return V::Select(isLow, low, high);
    }
    // 13 Exclusion: (128 - b) x c + 128 x b lies in 0 .. 32,640.
    const Vec v = V::Shr16(V::Add16(V::Mul16(V::Sub16(V::Set16(128), b), c), V::Shl16(b, 7)), 7);
    return V::Min16(v, V::Set16(255));
}

template <class V, int kType>
inline __attribute__((always_inline)) int BlendTargetVector(const std::uint8_t* c, const std::uint8_t* b,
                                                            std::uint8_t* t, int bytes) {
    using Vec = typename V::Vec;
    const Vec zero = V::Zero();
    int i = 0;
    for (; i + V::kBytes <= bytes; i += V::kBytes) {
        const Vec cv = V::Load(c + i), bv = V::Load(b + i);
        Vec out;
        if constexpr (kType == 3) out = V::SubSat8(cv, bv);
        else if constexpr (kType == 4) out = V::AddSat8(cv, bv);
        else if constexpr (kType == 9) out = V::Min8(cv, bv);
        else if constexpr (kType == 10) out = V::Max8(cv, bv);
        else {
            const Vec lo = BlendTarget16<V, kType>(V::UnpackLo8(cv, zero), V::UnpackLo8(bv, zero));
            const Vec hi = BlendTarget16<V, kType>(V::UnpackHi8(cv, zero), V::UnpackHi8(bv, zero));
            out = V::Pack16To8(lo, hi);
        }
        V::Store(t + i, out);
    }
    return i;
}

}  // namespace VuDav::filter
