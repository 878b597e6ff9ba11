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

using BlendMode3 = ScaledTermKernel<FlooredSubtract16, FlooredSubtract32>;

}  // namespace VuDav::soft
