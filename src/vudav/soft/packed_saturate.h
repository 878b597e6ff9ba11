// Saturating add and floored subtract of three channels packed in one word,
// shared by the additive and subtractive blits and the solid-colour shapes.
// Guard bits at the lowest bit of green and red catch the carry or borrow of
// the channel below, so those two channels work at one bit less precision
// and their lowest bit is approximate.
#pragma once
#include <cstdint>

namespace VuDav::soft {

// 32-bit pixels: blue adds in full; green and red add their upper seven bits
// and saturate on a carry; byte 3 of the result holds red's carry.
inline std::uint32_t SaturatingAdd32(std::uint32_t d, std::uint32_t w) {
    const std::uint32_t t = (w & 0xFEFEFF) + (d & 0xFEFEFF);
    const std::uint32_t carry = t & 0x1010100;
    return (carry - (carry >> 8)) | t | ((w | d) & 0x10100);
}

// R5G6B5: the masks cover two packed pixels; with one, only bits 0-16 take
// part.
inline std::uint32_t SaturatingAdd16(std::uint32_t d, std::uint32_t w) {
    const std::uint32_t t = (w & 0xF7DEF7DF) + (d & 0xF7DEF7DF);
    const std::uint32_t carry = t & 0x8210820;
    return ((carry - (carry >> 5)) | t | ((d | w) & 0x8210820)) & 0xFFFF;
}

// Floored at zero per channel; byte 3 of a 32-bit result is 0.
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

}  // namespace VuDav::soft
