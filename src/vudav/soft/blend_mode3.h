// Blend mode 3 (subtractive): the scaled source is taken from the
// destination with one 32-bit subtraction floored at zero per channel. Guard
// bits at the lowest bit of green and red borrow for the channel below, so
// those channels subtract at one bit less precision and their lowest bit
// records whether the channel below stayed at or above zero. Every written
// pixel is rewritten, a zero subtrahend included.
#pragma once
#include "vudav/soft/blend_scaled_term.h"

namespace VuDav::soft {

inline std::uint32_t FlooredSubtract32(std::uint32_t d, std::uint32_t x) {
    const std::uint32_t t = (d | 0x01010100) - (x & 0xFEFEFEFF);
    const std::uint32_t m = t & 0x01010100;
    return (m - (m >> 8)) & t;
}

inline std::uint32_t FlooredSubtract16(std::uint32_t d, std::uint32_t x) {
    const std::uint32_t t = (d | 0x08210820) - (x & 0xF7DEF7DF);
    const std::uint32_t m = t & 0x08210820;
    return ((m - (m >> 5)) & t) & 0xFFFF;
}

struct BlendMode3 {
    template <bool kGraph, bool kWhite>
    static constexpr bool kAlphaWithoutKeyCopies = false;
    static constexpr bool kWhiteOpaqueIsCopy = false;

    template <class Dst>
    static std::uint32_t Subtract(std::uint32_t d, std::uint32_t x) {
        if constexpr (Dst::kBytes == 4)
            return FlooredSubtract32(d, x);
        else
            return FlooredSubtract16(d, x);
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Opaque(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g) {
        Dst::Store(p, Subtract<Dst>(Dst::Load(p), ScaledSourceTerm<Dst, kGraph, kWhite, false>(c, s, g, 255)));
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Partial(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
        Dst::Store(p, Subtract<Dst>(Dst::Load(p), ScaledSourceTerm<Dst, kGraph, kWhite, true>(c, s, g, a)));
    }
};

}  // namespace VuDav::soft
