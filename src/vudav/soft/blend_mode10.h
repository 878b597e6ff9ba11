// Blend mode 10 (inverted source): each destination channel moves toward the
// complement of the source channel; the brightness scales the complement.
#pragma once
#include "vudav/soft/blend_lerp.h"

namespace VuDav::soft {

struct InvertedSourceTarget : PerFieldGreen {
    template <class Dst, bool kWhite>
    static void Channels(const BlitContext& c, std::uint32_t, std::uint32_t s, std::uint32_t& r, std::uint32_t& g,
                         std::uint32_t& b) {
        if constexpr (Dst::kBytes == 4) {
            r = 255 - ((s >> 16) & 0xFF);
            g = 255 - ((s >> 8) & 0xFF);
            b = 255 - (s & 0xFF);
        } else {
            r = 31 - ((s >> 11) & 0x1F);
            g = 63 - ((s >> 5) & 0x3F);
            b = 31 - (s & 0x1F);
        }
        if constexpr (!kWhite) {
            r = static_cast<std::uint32_t>(c.ScaleR[r]);
            g = static_cast<std::uint32_t>(c.ScaleG[g]);
            b = static_cast<std::uint32_t>(c.ScaleB[b]);
        }
    }
};

using BlendMode10 = LerpKernel<InvertedSourceTarget>;

}  // namespace VuDav::soft
