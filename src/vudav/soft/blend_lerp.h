// Moving each destination channel toward a per-pixel target by a weight:
// the arithmetic the alpha blend (target: the source), the inverted-source
// blend (target: the complement of the source) and the weighted multiply
// (target: source times destination) share.
//
// The weight is P alone, P x G, P x A or P x G x A, applied with a right
// shift by 8, 16 or 24 bits, so a change rounds toward minus infinity. The
// one division by 255 is the 16-bit opaque case without blend graph, which
// goes through the DeltaTable row of P and so rounds toward the destination.
#pragma once
#include "vudav/soft/blit_kernel.h"

namespace VuDav::soft {

// D + floor((T - D) * f / 2^kShift). The exact sum D * 2^kShift + (T - D) * f
// is never negative and stays below 2^32 (f < 2^kShift), so wrapping unsigned
// arithmetic yields it even where the signed terms do not fit 31 bits.
template <int kShift>
inline std::uint32_t LerpShift(std::uint32_t d, std::uint32_t t, std::uint32_t f) {
    return ((d << kShift) + (t - d) * f) >> kShift;
}

// A target policy supplies, per pixel, the target channels in the
// destination's widths:
//   template <class Dst, bool kWhite>
//   static void Channels(const BlitContext&, std::uint32_t d, std::uint32_t s,
//                      std::uint32_t& r, std::uint32_t& g, std::uint32_t& b);
// and kPackedGreen: the 16-bit, bright-white, no-blend-graph partial-alpha
// kernel computes green on the packed field from the unrounded product
// (weighted multiply only; PackedGreen below).
// The targets without the packed-green rule derive from this.
struct PerFieldGreen {
    static constexpr bool kPackedGreen = false;
    static std::uint32_t PackedGreen(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
};

template <class Target>
struct LerpKernel {
    template <bool kGraph, bool kWhite>
    static constexpr bool kAlphaWithoutKeyCopies = false;
    static constexpr bool kWhiteOpaqueIsCopy = false;

    template <class Dst, int kShift>
    static std::uint32_t Mix(std::uint32_t d, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t f) {
        if constexpr (Dst::kBytes == 4) {
            return (d & 0xFF000000u) | LerpShift<kShift>((d >> 16) & 0xFF, r, f) << 16 |
                   LerpShift<kShift>((d >> 8) & 0xFF, g, f) << 8 | LerpShift<kShift>(d & 0xFF, b, f);
        } else {
            return LerpShift<kShift>(d >> 11, r, f) << 11 | LerpShift<kShift>((d >> 5) & 0x3F, g, f) << 5 |
                   LerpShift<kShift>(d & 0x1F, b, f);
        }
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Opaque(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g) {
        const std::uint32_t d = Dst::Load(p);
        std::uint32_t tr, tg, tb;
        Target::template Channels<Dst, kWhite>(c, d, s, tr, tg, tb);
        const auto param = static_cast<std::uint32_t>(c.Param);
        if constexpr (kGraph) {
            Dst::Store(p, Mix<Dst, 16>(d, tr, tg, tb, param * g));
        } else if constexpr (Dst::kBytes == 4) {
            // (T - D) P + 256 D = T P + D (256 - P): both 8-bit lanes of a
            // pair stay below 2^16, so red and blue mix at once.
            const std::uint32_t t = tr << 16 | tb;
            const std::uint32_t np = 256 - param;
            const std::uint32_t rb = ((t * param + (d & 0xFF00FF) * np) >> 8) & 0xFF00FF;
            const std::uint32_t gg = ((tg * param + ((d >> 8) & 0xFF) * np) >> 8) << 8;
            Dst::Store(p, (d & 0xFF000000u) | rb | gg);
        } else {
            const std::int32_t dr = static_cast<std::int32_t>(d >> 11), dg = static_cast<std::int32_t>((d >> 5) & 0x3F),
                               db = static_cast<std::int32_t>(d & 0x1F);
            const std::int32_t r = dr + c.DeltaP[static_cast<std::int32_t>(tr) - dr];
            const std::int32_t gr = dg + c.DeltaP[static_cast<std::int32_t>(tg) - dg];
            const std::int32_t b = db + c.DeltaP[static_cast<std::int32_t>(tb) - db];
            Dst::Store(p, static_cast<std::uint32_t>(r << 11 | gr << 5 | b));
        }
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Partial(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
        const std::uint32_t d = Dst::Load(p);
        std::uint32_t tr, tg, tb;
        Target::template Channels<Dst, kWhite>(c, d, s, tr, tg, tb);
        const auto param = static_cast<std::uint32_t>(c.Param);
        if constexpr (kGraph) {
            Dst::Store(p, Mix<Dst, 24>(d, tr, tg, tb, param * g * a));
        } else if constexpr (Target::kPackedGreen && Dst::kBytes == 2 && kWhite) {
            const std::uint32_t f = param * a;
            const std::uint32_t mixed = Mix<Dst, 16>(d, tr, tg, tb, f);
            Dst::Store(p, (mixed & 0xF81F) | Target::PackedGreen(d, s, f));
        } else {
            Dst::Store(p, Mix<Dst, 16>(d, tr, tg, tb, param * a));
        }
    }
};

}  // namespace VuDav::soft
