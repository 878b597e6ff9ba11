// Blend mode 0 (copy): a drawn source pixel replaces the destination pixel;
// only the source alpha and the blend-graph factor mix the two, dividing by
// 256 (or 65536 for both at once), never by 255.
#pragma once
#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/sse2_lanes.h"

namespace VuDav::soft {

struct BlendMode0 {
    // The unscaled blit copies an alpha source whole (alpha ignored) when it
    // draws bright white, without a blend graph and without the key.
    template <bool kGraph, bool kWhite>
    static constexpr bool kAlphaWithoutKeyCopies = kWhite && !kGraph;
    // A bright-white opaque pixel without a blend graph is the source word
    // itself, so such rows may be copied as bytes.
    static constexpr bool kWhiteOpaqueIsCopy = true;

    // D + floor((S' - D) * f / 2^kShift) per channel: f is G or A with
    // kShift 8, or G * A with kShift 16.
    template <class Dst, bool kWhite, int kShift = 8>
    static std::uint32_t Mix(const BlitContext& c, std::uint32_t d, std::uint32_t s, std::uint32_t f) {
        if constexpr (Dst::kBytes == 4 && kWhite && kShift == 8) {
            // Both 8-bit lanes of a pair stay below 2^16, so the pairs mix at once;
            // (S - D) f + 256 D = S f + D (256 - f) exactly.
            const std::uint32_t nf = 256 - f;
            const std::uint32_t rb = (((s & 0xFF00FF) * f + (d & 0xFF00FF) * nf) >> 8) & 0xFF00FF;
            const std::uint32_t g = (((s & 0xFF00) * f + (d & 0xFF00) * nf) >> 8) & 0xFF00;
            return (d & 0xFF000000u) | rb | g;
        } else if constexpr (Dst::kBytes == 2 && kWhite) {
            // Each field mixed in place; the sums are never negative and fit
            // 32 bits, so wrapping products give the exact field.
            const auto field = [d, s, f](std::uint32_t m) {
                return ((((s & m) - (d & m)) * f + ((d << kShift) & (m << kShift))) >> kShift) & m;
            };
            return field(0xF800) | field(0x07E0) | field(0x001F);
        } else if constexpr (Dst::kBytes == 2 && kShift == 8) {
            std::int32_t sr, sg, sb;
            SplitBright<Dst>(c, s, sr, sg, sb);
            const auto fi = static_cast<std::int32_t>(f);
            const auto r = static_cast<std::uint32_t>(
                ((sr - static_cast<std::int32_t>(d >> 11)) * fi + static_cast<std::int32_t>((d & 0xF800) >> 3)) << 3);
            const auto g = static_cast<std::uint32_t>(((sg - static_cast<std::int32_t>((d >> 5) & 0x3F)) * fi +
                                                       static_cast<std::int32_t>((d & 0x7E0) << 3)) >>
                                                      3);
            const auto b = static_cast<std::uint32_t>(
                ((sb - static_cast<std::int32_t>(d & 0x1F)) * fi + static_cast<std::int32_t>((d & 0x1F) << 8)) >> 8);
            return (r & 0xF800) | (g & 0x7E0) | b;
        } else if constexpr (Dst::kBytes == 2) {
            static_assert(kShift == 16);
            std::int32_t sr, sg, sb;
            SplitBright<Dst>(c, s, sr, sg, sb);
            // A negative difference times f wraps in unsigned arithmetic, and
            // the whole sum, never negative, is below 2^32: the field is exact.
            const auto diff = [](std::int32_t a, std::uint32_t b) { return static_cast<std::uint32_t>(a) - b; };
            const std::uint32_t r = ((diff(sr, d >> 11) * f + ((d & 0xF800) << 5)) >> 5) & 0xF800;
            const std::uint32_t g = ((diff(sg, (d >> 5) & 0x3F) * f + ((d & 0x7E0) << 11)) >> 11) & 0x7E0;
            const std::uint32_t b = (diff(sb, d & 0x1F) * f + ((d & 0x1F) << 16)) >> 16;
            return r | g | b;
        } else {
            std::int32_t sr, sg, sb, dr, dg, db;
            SplitSource<Dst, kWhite>(c, s, sr, sg, sb);
            SplitDest<Dst>(d, dr, dg, db);
            const auto fi = static_cast<std::int32_t>(f);
            return Join<Dst>(d, ((sr - dr) * fi + (dr << kShift)) >> kShift,
                             ((sg - dg) * fi + (dg << kShift)) >> kShift, ((sb - db) * fi + (db << kShift)) >> kShift);
        }
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Opaque(const BlitContext& c, std::uint8_t* d, std::uint32_t s, std::uint32_t g) {
        if constexpr (kGraph) {
            Dst::Store(d, Mix<Dst, kWhite>(c, Dst::Load(d), s, g));
        } else if constexpr (kWhite) {
            Dst::Store(d, s);
        } else {
            std::int32_t r, gr, b;
            SplitBright<Dst>(c, s, r, gr, b);
            if constexpr (Dst::kBytes == 4)
                Dst::Store(d, Join<Dst>(Dst::Load(d), r, gr, b));
            else
                Dst::Store(d, Join<Dst>(0, r, gr, b));
        }
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Partial(const BlitContext& c, std::uint8_t* d, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
        if constexpr (kGraph)
            Dst::Store(d, Mix<Dst, kWhite, 16>(c, Dst::Load(d), s, g * a));
        else
            Dst::Store(d, Mix<Dst, kWhite>(c, Dst::Load(d), s, a));
    }
};

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// The keyed alpha row below, eight pixels at a time; returns the pixels done
// (a multiple of 8), the caller finishes the row.
int Mode0KeyedAlphaRowAvx2(std::uint8_t* d, const std::uint8_t* s, int w);
// The same for the textured span: texels from one source row at positions
// u, u + dudx, ... (18 fractional bits), every one inside the row.
int Mode0KeyedAlphaTexelRowAvx2(std::uint8_t* d, const std::uint8_t* row, int n, std::uint64_t u,
                                std::uint64_t dudx);
// Texel copies for the textured span: n 32-bit texels from one source row
// of width texels (at least 8) at positions u, u + dudx, ... (dudx at most
// one texel, every position inside the row), eight a turn from one load of
// eight neighbouring texels; returns the pixels done (a multiple of 8).
int TexelCopyRowAvx2(std::uint8_t* d, const std::uint8_t* row, int n, std::uint64_t u, std::uint64_t dudx,
                     std::uint64_t width);
// The keyed 16-bit alpha row below, 32 pixels at a time where the 512-bit
// rows are in use, then sixteen; returns the pixels done (a multiple of 16),
// the caller finishes the row.
int Mode0KeyedAlpha16RowAvx2(std::uint8_t* d, const std::uint8_t* s, int w);
// The same over a whole rectangle of h rows, when its width is a multiple of
// sixteen (else it returns false and draws nothing).
bool Mode0KeyedAlpha16RectAvx2(std::uint8_t* d, std::intptr_t dp, const std::uint8_t* s, std::intptr_t sp, int w,
                               int h);
#endif

#if defined(__SSE2__)
// Four 32-bit pixels at a time for the two commonest sprite draws, bright
// white without a blend graph: the keyed opaque copy and the keyed alpha
// source. The results equal the pixel kernels' exactly; the row's last
// pixels go through the pixel kernels.

// Keyed opaque copy: pixels equal to the key keep the destination word.
template <>
struct RowKernel<BlendMode0, Direct32Source, false, true, true> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const __m128i key = _mm_set1_epi32(static_cast<int>(c.Key));
        int x = 0;
        for (; x + 4 <= w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i skip = _mm_cmpeq_epi32(sv, key);
            const int m = _mm_movemask_epi8(skip);
            if (m == 0xFFFF) continue;
            if (m == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
                continue;
            }
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), SelectBits(skip, dv, sv));
        }
        FinishRow<BlendMode0, Direct32Source, true>(c, d, s, x, w);
    }
};

// Four keyed alpha pixels sv onto d: alpha 0 keeps the destination, 255
// copies the word, anything else mixes by alpha / 256 with the
// destination's byte 3 kept.
inline void Mode0KeyedAlpha4(std::uint8_t* d, __m128i sv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i low8 = _mm_set1_epi16(0x00FF);
    const __m128i av = _mm_and_si128(sv, alphaMask);
    // Sprites are mostly wholly opaque or wholly clear groups: those need no
    // destination read at all. Alpha 0 would mix to the destination itself,
    // and alpha 255 is selected from the source word afterwards.
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(av, alphaMask));
    if (opaque == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
        return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(av, zero)) == 0xFFFF) return;
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    // Blue and red in one set of 16-bit lanes, green and alpha in the
    // other; S a + D (256 - a) stays below 2^16, so the lanes are exact.
    // The alpha lane gets factor 0, which keeps the destination's byte 3.
    const __m128i a32 = _mm_srli_epi32(sv, 24);
    const __m128i fRB = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    const __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(sv, low8), fRB),
                                                    _mm_mullo_epi16(_mm_and_si128(dv, low8), _mm_sub_epi16(c256, fRB))),
                                      8);
    const __m128i ga = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(sv, 8), a32),
                                     _mm_mullo_epi16(_mm_srli_epi16(dv, 8), _mm_sub_epi16(c256, a32)));
    const __m128i mixed = _mm_or_si128(rb, _mm_andnot_si128(low8, ga));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), SelectBits(_mm_cmpeq_epi32(av, alphaMask), sv, mixed));
}

// Keyed alpha source, four pixels at a time.
template <>
struct RowKernel<BlendMode0, Direct32AlphaSource, false, true, true> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (w >= 8 && HasAvx2Rows()) {
            x = Mode0KeyedAlphaRowAvx2(d, s, w);
            s += 4 * x;
            d += 4 * x;
        }
#endif
        for (; x + 4 <= w; x += 4, s += 16, d += 16)
            Mode0KeyedAlpha4(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        FinishRow<BlendMode0, Direct32AlphaSource, true>(c, d, s, x, w);
    }
};

// Keyed 16-bit alpha source (R5G6B5 beside alpha in a 32-bit word) onto
// R5G6B5, eight pixels at a time with each field in a 16-bit lane: a field
// mixed by alpha stays below 2^13, so the lanes are exact.
template <>
struct RowKernel<BlendMode0, Direct16AlphaSource, false, true, true> {
    static constexpr bool kAvailable = true;
    // A rectangle whose rows the 256-bit rows finish alone, in one call.
    static bool RunRect(const UnscaledCall& call) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (HasAvx2Rows())
            return Mode0KeyedAlpha16RectAvx2(call.Dest, call.DestPitch, call.Source, call.SourcePitch, call.Width,
                                             call.Height);
#endif
        static_cast<void>(call);
        return false;
    }
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c256 = _mm_set1_epi16(256);
        const __m128i low8 = _mm_set1_epi32(0xFF);
        const __m128i all255 = _mm_set1_epi16(255);
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (w >= 16 && HasAvx2Rows()) {
            x = Mode0KeyedAlpha16RowAvx2(d, s, w);
            s += 4 * x;
            d += 2 * x;
        }
#endif
        for (; x + 8 <= w; x += 8, s += 32, d += 16) {
            const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            // Alpha and colour of the eight pixels in 16-bit lanes (the
            // colour sign-extended first so the saturating pack keeps its bits).
            const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), low8),
                                              _mm_and_si128(_mm_srli_epi32(s1, 16), low8));
            const __m128i take = _mm_cmpeq_epi16(a, all255);
            const int opaque = _mm_movemask_epi8(take);
            const __m128i col =
                _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(s1, 16), 16));
            if (opaque == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), col);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero)) == 0xFFFF) continue;
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i na = _mm_sub_epi16(c256, a);
            const auto mix = [&](__m128i sf, __m128i df) {
                return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(sf, a), _mm_mullo_epi16(df, na)), 8);
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), SelectBits(take, col, Map565(col, dv, mix)));
        }
        FinishRow<BlendMode0, Direct16AlphaSource, true>(c, d, s, x, w);
    }
};

// An unkeyed 16-bit alpha source drawn bright white takes each word's low
// half whole (its alpha decides nothing): eight pixels at a time, the low
// halves sign-extended so the saturating pack keeps their bits.
template <>
struct RowKernel<BlendMode0, Direct16AlphaSource, false, true, false> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        int x = 0;
        for (; x + 8 <= w; x += 8, s += 32, d += 16) {
            const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            const __m128i col =
                _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(s1, 16), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), col);
        }
        FinishRow<BlendMode0, Direct16AlphaSource, false>(c, d, s, x, w);
    }
};
#endif

}  // namespace VuDav::soft
