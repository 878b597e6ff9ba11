// The source term of the additive and subtractive blends: the source colour
// scaled by P and, where they take part, by the alpha A, the blend-graph
// factor G and the brightness, in the destination's layout. P enters through
// its ScaleTable row where it is the only factor, else as a factor of one
// product shifted by 16 or 24; for 16-bit fields the row of P comes last.
#pragma once
#include "vudav/soft/blit_kernel.h"

namespace VuDav::soft {

template <class Dst, bool kGraph, bool kWhite, bool kPartial>
inline std::uint32_t ScaledSourceTerm(const BlitContext& c, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
    const std::int32_t* sp = c.ScaleP;
    if constexpr (Dst::kBytes == 4) {
        std::int32_t r, gr, b;
        SplitSource<Dst, kWhite>(c, s, r, gr, b);
        const auto ur = static_cast<std::uint32_t>(r), ug = static_cast<std::uint32_t>(gr),
                   ub = static_cast<std::uint32_t>(b);
        if constexpr (!kGraph && !kPartial) {
            return static_cast<std::uint32_t>(sp[r] << 16 | sp[gr] << 8 | sp[b]);
        } else {
            // Products up to 255^4 still fit an unsigned 32-bit word.
            constexpr int kShift = kGraph && kPartial ? 24 : 16;
            const std::uint32_t f = static_cast<std::uint32_t>(c.Param) * (kGraph ? g : 1) * (kPartial ? a : 1);
            return (ur * f) >> kShift << 16 | (ug * f) >> kShift << 8 | (ub * f) >> kShift;
        }
    } else {
        std::uint32_t xr, xg, xb;
        if constexpr (!kGraph && kPartial) {
            // Alpha first, then the bright row.
            xr = (((s >> 11) & 0x1F) * a) >> 8;
            xg = (((s >> 5) & 0x3F) * a) >> 8;
            xb = ((s & 0x1F) * a) >> 8;
            if constexpr (!kWhite) {
                xr = static_cast<std::uint32_t>(c.ScaleR[xr]);
                xg = static_cast<std::uint32_t>(c.ScaleG[xg]);
                xb = static_cast<std::uint32_t>(c.ScaleB[xb]);
            }
        } else {
            std::int32_t r, gr, b;
            SplitSource<Dst, kWhite>(c, s, r, gr, b);
            xr = static_cast<std::uint32_t>(r);
            xg = static_cast<std::uint32_t>(gr);
            xb = static_cast<std::uint32_t>(b);
            if constexpr (kGraph) {
                constexpr int kShift = kPartial ? 16 : 8;
                const std::uint32_t f = kPartial ? g * a : g;
                xr = (xr * f) >> kShift;
                xg = (xg * f) >> kShift;
                xb = (xb * f) >> kShift;
            }
        }
        return static_cast<std::uint32_t>(sp[xr] << 11 | sp[xg] << 5 | sp[xb]);
    }
}

// The additive and subtractive kernels: the destination combined with the
// source term by Combine16 or Combine32, after the destination's width.
using CombineFn = std::uint32_t (*)(std::uint32_t d, std::uint32_t term);

template <CombineFn Combine16, CombineFn Combine32>
struct ScaledTermKernel {
    template <bool kGraph, bool kWhite>
    static constexpr bool kAlphaWithoutKeyCopies = false;
    static constexpr bool kWhiteOpaqueIsCopy = false;

    template <class Dst>
    static std::uint32_t Combine(std::uint32_t d, std::uint32_t term) {
        if constexpr (Dst::kBytes == 4)
            return Combine32(d, term);
        else
            return Combine16(d, term);
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Opaque(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g) {
        Dst::Store(p, Combine<Dst>(Dst::Load(p), ScaledSourceTerm<Dst, kGraph, kWhite, false>(c, s, g, 255)));
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Partial(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
        Dst::Store(p, Combine<Dst>(Dst::Load(p), ScaledSourceTerm<Dst, kGraph, kWhite, true>(c, s, g, a)));
    }
};

}  // namespace VuDav::soft
