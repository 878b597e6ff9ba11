// Blend mode 11 (weighted multiply): each destination channel moves toward
// its product with the source channel (after the brightness), so it never
// brightens. The product divides by 256 (or 32 and 64 for 16-bit fields).
#pragma once
#include "vudav/soft/blend_lerp.h"

namespace VuDav::soft {

struct WeightedMultiplyTarget {
    static constexpr bool kPackedGreen = true;
    template <class Dst, bool kWhite>
    static void Channels(const BlitContext& c, std::uint32_t d, std::uint32_t s, std::uint32_t& r, std::uint32_t& g,
                         std::uint32_t& b) {
        std::int32_t sr, sg, sb;
        SplitSource<Dst, kWhite>(c, s, sr, sg, sb);
        if constexpr (Dst::kBytes == 4) {
            r = (static_cast<std::uint32_t>(sr) * ((d >> 16) & 0xFF)) >> 8;
            g = (static_cast<std::uint32_t>(sg) * ((d >> 8) & 0xFF)) >> 8;
            b = (static_cast<std::uint32_t>(sb) * (d & 0xFF)) >> 8;
        } else {
            r = (static_cast<std::uint32_t>(sr) * (d >> 11)) >> 5;
            g = (static_cast<std::uint32_t>(sg) * ((d >> 5) & 0x3F)) >> 6;
            b = (static_cast<std::uint32_t>(sb) * (d & 0x1F)) >> 5;
        }
    }
    // Green of the 16-bit bright-white partial-alpha kernel, worked on the
    // field in place: the product keeps five bits below the field's lowest,
    // which the per-field rule drops, and so rounds some pixels differently.
    static std::uint32_t PackedGreen(std::uint32_t d, std::uint32_t s, std::uint32_t f) {
        const std::int32_t dg = static_cast<std::int32_t>(d & 0x7E0);
        const std::int32_t m = static_cast<std::int32_t>(((s & 0x7E0) * (d & 0x7E0)) >> 11);
        return static_cast<std::uint32_t>(((dg << 16) + (m - dg) * static_cast<std::int32_t>(f)) >> 16) & 0x7E0;
    }
};

using BlendMode11 = LerpKernel<WeightedMultiplyTarget>;

}  // namespace VuDav::soft
