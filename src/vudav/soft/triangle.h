// The pixel loops of the triangle rasteriser. MemImg_DrawTriangle sets up
// the edges and gradients and walks the scan lines; for each drawn span it
// calls the span loop chosen once per call, which runs the blend kernel per
// pixel: on the prepared flat colour, or on the texel under the pixel.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/draw_select.h"

namespace VuDav::soft {

struct TriangleCall {
    BlitContext Context;
    SourceKind Kind;
    const std::uint8_t* Source;  // null for a flat fill
    std::intptr_t SourcePitch;
    std::uint64_t Width18;  // source size in fixed units (18 fractional bits)
    std::uint64_t Height18;
    const std::uint8_t* Graph;  // blend graph (textured draws only), or null
    std::intptr_t GraphPitch;
    std::uint64_t DuDx;  // texture steps per destination pixel, fixed, as wrapping 64-bit values
    std::uint64_t DvDx;
    std::uint32_t FlatColor;  // the prepared fill colour
    std::uintptr_t SourceFirst;  // the bytes the source's rows span, [first, end)
    std::uintptr_t SourceEnd;
    bool Wide;                // 32-bit destination
    bool Key;                 // transparent colour in force
    bool White;               // bright white
};

// The bytes an image's rows span, [first, end), whichever way its pitch runs.
struct ImageBytes {
    std::uintptr_t First;
    std::uintptr_t End;
};
inline ImageBytes ImageBytesOf(const MEMIMG* image) {
    const std::intptr_t pitch = image->Base->Pitch, lastRow = static_cast<std::intptr_t>(image->Height - 1) * pitch;
    const auto pixels = reinterpret_cast<std::uintptr_t>(image->Pixels);
    return {pixels + static_cast<std::uintptr_t>(std::min<std::intptr_t>(lastRow, 0)),
            pixels + static_cast<std::uintptr_t>(std::max<std::intptr_t>(lastRow, 0)) +
                static_cast<std::uintptr_t>(pitch < 0 ? -pitch : pitch)};
}

// The call record of a draw in the destination's layout (wide: 32-bit) from
// source (null for a flat fill) with the draw state's table rows.
inline TriangleCall MakeTriangleCall(const MEMIMG_DRAW_STATE& state, int param, bool wide, const MEMIMG* source,
                                     const MEMIMG* graph, bool key) {
    TriangleCall call{};
    const MEMIMG_BASE* sb = source != nullptr ? source->Base : nullptr;
    call.Context = MakeBlitContext(state, param, sb != nullptr ? sb->Palette : nullptr, sb != nullptr ? sb->TransColor : 0);
    call.Wide = wide;
    call.White = IsBrightWhite(state);
    if (sb != nullptr) {
        call.Kind = SourceKindOf(sb);
        call.Source = source->Pixels;
        call.SourcePitch = sb->Pitch;
        call.Width18 = static_cast<std::uint64_t>(source->Width) << 18;
        call.Height18 = static_cast<std::uint64_t>(source->Height) << 18;
        call.Key = key;
        const ImageBytes bytes = ImageBytesOf(source);
        call.SourceFirst = bytes.First;
        call.SourceEnd = bytes.End;
        if (graph != nullptr) {
            call.Graph = graph->Pixels;
            call.GraphPitch = graph->Base->Pitch;
        }
    }
    return call;
}

// Draws count pixels from d, the first at texel position (u, v). Picked
// for a call whose steps (DuDx, DvDx) are set.
using TriangleSpanFn = void (*)(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u,
                                std::uint64_t v);

// The steps i of a span of count pixels (count >= 1) at which the wrapping
// position p + i step, compared unsigned, lies below limit (below 2^62):
// they make one run, [first, end), narrowed into run. False, run untouched,
// when a position of the span would leave the signed 64-bit range or start
// beyond +-2^62: the caller then tests pixel by pixel.
struct StepRun {
    int First;
    int End;
};
[[gnu::always_inline]] inline bool NarrowToInside(std::uint64_t p, std::uint64_t step, std::uint64_t limit, int count,
                                                   StepRun& run) {
    // The common case first: a step below 2^31 either way cannot leave the
    // signed range over a span, so the span is inside when both ends are.
    const std::uint64_t wrappedLast = p + static_cast<std::uint64_t>(count - 1) * step;
    if (step + (std::uint64_t{1} << 31) < (std::uint64_t{1} << 32) && p < limit && wrappedLast < limit) return true;
    const auto s0 = static_cast<std::int64_t>(p), d = static_cast<std::int64_t>(step);
    constexpr std::int64_t kReach = std::int64_t{1} << 62;
    std::int64_t last;
    if (s0 < -kReach || s0 > kReach || d == std::numeric_limits<std::int64_t>::min() ||
        __builtin_mul_overflow(d, std::int64_t{count - 1}, &last) || __builtin_add_overflow(last, s0, &last))
        return false;
    if (p < limit && static_cast<std::uint64_t>(last) < limit) return true;
    // Within the signed range every position is s0 + i d exactly, and an
    // unsigned test below limit is 0 <= s0 + i d < limit.
    const auto top = static_cast<std::int64_t>(limit) - 1;
    std::int64_t first = 0, end = count;
    if (d == 0) {
        if (s0 < 0 || s0 > top) end = 0;
    } else {
        // floor(a / b) for b > 0; ceilings as minus the floor of minus.
        const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
        const std::int64_t e = d > 0 ? d : -d;
        // With d > 0: s0 + i d >= 0 from i = ceil(-s0 / d), <= top up to
        // floor((top - s0) / d); with d < 0 the mirror. A span whose ends
        // are both in range (the common case) needs no division.
        if (s0 < 0 || s0 > top) first = d > 0 ? -floorDiv(s0, e) : -floorDiv(top - s0, e);
        if (last < 0 || last > top) {
            const std::int64_t hi = d > 0 ? floorDiv(top - s0, e) : floorDiv(s0, e);
            end = hi < count ? hi + 1 : count;
        }
    }
    if (first > run.First) run.First = static_cast<int>(std::min<std::int64_t>(first, count));
    if (end < run.End) run.End = static_cast<int>(std::max<std::int64_t>(end, 0));
    if (run.End < run.First) run.End = run.First;
    return true;
}

// Whether a textured variant copies its texels' colours (no blend), and
// whether it gathers runs of texels for the kernel's whole-row code (which
// decides per pixel as DrawSourcePixel does: never used where the row code
// would copy an alpha source, nor for a multiply that draws keyed clear
// pixels).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline constexpr bool kTexelCopy = Kernel::kWhiteOpaqueIsCopy && kWhite && !kGraph && !kKey && !Src::kAlpha;
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws>
inline constexpr bool kTexelGather = RowKernel<Kernel, Src, kGraph, kWhite, kKey>::kAvailable && !kGraph &&
                                     !kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey> &&
                                     !(kKeyedClearDraws && kKey && Src::kAlpha);

// Whether the call's textured spans, under kernel, only copy texels: a
// pixel drawn twice then shows as drawn once.
inline bool DrawsTexelCopies(int kernel, const TriangleCall& call) {
    if (kernel != kKernelMode0 || call.Source == nullptr) return false;
    bool copies = false;
    WithSourceKind(call.Kind, [&]<class Src>() {
        WithAxes(call.Graph != nullptr, call.White, call.Key, [&]<bool kGraph, bool kWhite, bool kKey>() {
            copies = kTexelCopy<BlendMode0, Src, kGraph, kWhite, kKey>;
        });
    });
    return copies;
}

// Pixel by pixel, each texel tested: the span loop for positions that may
// wrap, and the form the run loop below must match.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws, bool kRowFixed>
void TestedSpanLoop(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u, std::uint64_t v) {
    using Dst = typename Src::Destination;
    using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    const BlitContext& c = call.Context;
    // Locals: stores through d could otherwise alias the call record.
    const std::uint64_t width18 = call.Width18, height18 = call.Height18, dudx = call.DuDx, dvdx = call.DvDx;
    const std::uint8_t* source = call.Source;
    const std::intptr_t pitch = call.SourcePitch;
    const std::uint8_t* graph = call.Graph;
    const std::intptr_t graphPitch = call.GraphPitch;
    if constexpr (kRowFixed) {
        if (v >= height18) return;
        const auto row = static_cast<std::intptr_t>(v >> 18);
        source += row * pitch;
        if constexpr (kGraph) graph += row * graphPitch;
    }
    // The texel's offset from source (its row's, with kRowFixed) and its
    // row, when the position lies inside the source.
    const auto inside = [&](std::uint64_t uu, std::uint64_t vv) { return uu < width18 && (kRowFixed || vv < height18); };
    const auto rowOf = [&](std::uint64_t vv) { return kRowFixed ? 0 : static_cast<std::intptr_t>(vv >> 18); };
    if constexpr (kTexelGather<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws>) {
        // Runs of texels that pass the test are gathered and drawn by the
        // kernel's whole-row code, which decides per pixel as below.
        constexpr int kBatch = 256;
        alignas(16) std::uint8_t samples[kBatch * Src::kBytes];
        int m = 0;
        std::uint8_t* start = d;
        for (; count > 0; --count, d += Dst::kBytes, u += dudx, v += dvdx) {
            if (!inside(u, v)) {
                if (m > 0) Row::Run(c, start, samples, nullptr, m);
                m = 0;
                start = d + Dst::kBytes;
                continue;
            }
            const auto col = static_cast<std::intptr_t>(u >> 18);
            std::memcpy(samples + m * Src::kBytes, source + rowOf(v) * pitch + col * Src::kBytes, Src::kBytes);
            if (++m == kBatch) {
                Row::Run(c, start, samples, nullptr, m);
                m = 0;
                start = d + Dst::kBytes;
            }
        }
        if (m > 0) Row::Run(c, start, samples, nullptr, m);
    } else {
        for (; count > 0; --count, d += Dst::kBytes, u += dudx, v += dvdx) {
            if (!inside(u, v)) continue;
            const auto col = static_cast<std::intptr_t>(u >> 18), row = rowOf(v);
            std::uint32_t gf = 0;
            if constexpr (kGraph) gf = c.GraphTable[graph[row * graphPitch + col]];
            const std::uint8_t* s = source + row * pitch + col * Src::kBytes;
            DrawSourcePixel<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws>(c, d, Src::Raw(s), gf, 1);
        }
    }
}

// The raw texels of n pixels from (u, v) on, every one inside the source,
// into out (Src::kBytes each).
template <class Src, bool kRowFixed>
[[gnu::always_inline]] inline void GatherTexels(const TriangleCall& call, std::uint8_t* out, int n, std::uint64_t u,
                                                 std::uint64_t v) {
    constexpr int kBytes = Src::kBytes;
    const std::uint8_t* source = call.Source;
    const std::intptr_t pitch = call.SourcePitch;
    const std::uint64_t dudx = call.DuDx, dvdx = call.DvDx;
    if constexpr (kRowFixed) {
        source += static_cast<std::intptr_t>(v >> 18) * pitch;
        int i = 0;
        // Each position from the group's first, so that only one addition a
        // group waits for the one before.
        const std::uint64_t d2 = 2 * dudx, d3 = 3 * dudx, d4 = 4 * dudx;
        const auto at = [&](std::uint64_t p) { return source + static_cast<std::intptr_t>(p >> 18) * kBytes; };
        if constexpr (kBytes == 4 && std::endian::native == std::endian::little) {
            // Two texels a store; the last group ends at the last texel,
            // writing again some texels of the group before (the same values).
            const auto group = [&](std::uint8_t* o, std::uint64_t p0, std::uint64_t p1, std::uint64_t p2,
                                   std::uint64_t p3) {
                const std::uint64_t a = Load32(at(p0)) | std::uint64_t{Load32(at(p1))} << 32;
                const std::uint64_t b = Load32(at(p2)) | std::uint64_t{Load32(at(p3))} << 32;
                std::memcpy(o, &a, 8);
                std::memcpy(o + 8, &b, 8);
            };
            if (n >= 4) {
                // Four positions stepped apart, none waiting for another.
                std::uint64_t p0 = u, p1 = u + dudx, p2 = u + d2, p3 = u + d3;
                const std::uint64_t d8 = 2 * d4;
                for (; i + 8 <= n; i += 8, out += 32, p0 += d8, p1 += d8, p2 += d8, p3 += d8) {
                    group(out, p0, p1, p2, p3);
                    group(out + 16, p0 + d4, p1 + d4, p2 + d4, p3 + d4);
                }
                if (i + 4 <= n) {
                    group(out, p0, p1, p2, p3);
                    i += 4, out += 16, p0 += d4, p1 += d4, p2 += d4, p3 += d4;
                }
                // Drawn even when the groups ended at the last texel: no
                // branch to guess wrong.
                const int back = 4 - (n - i);
                const std::uint64_t stepBack = static_cast<std::uint64_t>(back) * dudx;
                group(out - back * 4, p0 - stepBack, p1 - stepBack, p2 - stepBack, p3 - stepBack);
                return;
            }
        }
        for (; i + 4 <= n; i += 4, out += 4 * kBytes, u += d4) {
            std::memcpy(out, at(u), kBytes);
            std::memcpy(out + kBytes, at(u + dudx), kBytes);
            std::memcpy(out + 2 * kBytes, at(u + d2), kBytes);
            std::memcpy(out + 3 * kBytes, at(u + d3), kBytes);
        }
        for (; i < n; ++i, out += kBytes, u += dudx)
            std::memcpy(out, source + static_cast<std::intptr_t>(u >> 18) * kBytes, kBytes);
    } else {
        for (int i = 0; i < n; ++i, out += kBytes, u += dudx, v += dvdx) {
            const auto row = static_cast<std::intptr_t>(v >> 18), col = static_cast<std::intptr_t>(u >> 18);
            std::memcpy(out, source + row * pitch + col * kBytes, kBytes);
        }
    }
}

// Optional span rows that read their texels from one source row and draw
// them in one pass, for the variants where a separate gather would cost as
// much as the drawing: Run draws the first pixels of the n from d (texels
// at u, u + dudx, ..., every one inside the row) and returns how many; the
// caller draws the rest.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
struct TexelRowKernel {
    static constexpr bool kAvailable = false;
    static int Run(std::uint8_t*, const std::uint8_t*, int, std::uint64_t, std::uint64_t) { return 0; }
};

#if defined(__SSE2__)
// The keyed alpha sprite of blend mode 0, bright white: four texels at a
// time, eight with the 256-bit rows.
template <>
struct TexelRowKernel<BlendMode0, Direct32AlphaSource, false, true, true> {
    static constexpr bool kAvailable = true;
    static int Run(std::uint8_t* d, const std::uint8_t* row, int n, std::uint64_t u, std::uint64_t dudx) {
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (n >= 8 && HasAvx2Rows()) {
            x = Mode0KeyedAlphaTexelRowAvx2(d, row, n, u, dudx);
            d += 4 * x;
            u += static_cast<std::uint64_t>(x) * dudx;
        }
#endif
        const auto pair = [&](std::uint64_t at) {
            return static_cast<long long>(Load32(row + static_cast<std::intptr_t>(at >> 18) * 4) |
                                          std::uint64_t{Load32(row + static_cast<std::intptr_t>((at + dudx) >> 18) * 4)}
                                              << 32);
        };
        for (; x + 4 <= n; x += 4, d += 16, u += 4 * dudx)
            Mode0KeyedAlpha4(d, _mm_set_epi64x(pair(u + 2 * dudx), pair(u)));
        return x;
    }
};
#endif

// The span loop. The pixels whose texels lie inside the source are one run,
// found from the positions and steps before the first pixel; that run is
// drawn without a test per pixel: copied, gathered for the whole-row code,
// or pixel by pixel.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws, bool kRowFixed>
void TexturedSpanLoop(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u, std::uint64_t v) {
    using Dst = typename Src::Destination;
    using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    const BlitContext& c = call.Context;
    const std::uint64_t dudx = call.DuDx, dvdx = call.DvDx;
    StepRun run{0, count};
    if (count <= 0) return;
    // A span written among the source's own pixels (a view of the
    // destination) reads each texel after the pixels before it are drawn.
    const auto first = reinterpret_cast<std::uintptr_t>(d);
    if (first < call.SourceEnd && first + static_cast<std::uintptr_t>(count) * Dst::kBytes > call.SourceFirst) {
        TestedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, kRowFixed>(call, d, count, u, v);
        return;
    }
    if (kRowFixed ? v >= call.Height18 : !NarrowToInside(v, dvdx, call.Height18, count, run)) {
        if constexpr (kRowFixed) return;
        TestedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, kRowFixed>(call, d, count, u, v);
        return;
    }
    if (!NarrowToInside(u, dudx, call.Width18, count, run)) {
        TestedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, kRowFixed>(call, d, count, u, v);
        return;
    }
    int n = run.End - run.First;
    if (n <= 0) return;
    d += static_cast<std::intptr_t>(run.First) * Dst::kBytes;
    u += static_cast<std::uint64_t>(run.First) * dudx;
    v += static_cast<std::uint64_t>(run.First) * dvdx;
    // Pixel by pixel, the texels known to be inside.
    const auto eachPixel = [&] {
        const std::uint8_t* source = call.Source;
        const std::intptr_t pitch = call.SourcePitch;
        const std::uint8_t* graph = call.Graph;
        const std::intptr_t graphPitch = call.GraphPitch;
        for (; n > 0; --n, d += Dst::kBytes, u += dudx, v += dvdx) {
            const auto col = static_cast<std::intptr_t>(u >> 18), row = static_cast<std::intptr_t>(v >> 18);
            std::uint32_t gf = 0;
            if constexpr (kGraph) gf = c.GraphTable[graph[row * graphPitch + col]];
            const std::uint8_t* s = source + row * pitch + col * Src::kBytes;
            DrawSourcePixel<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws>(c, d, Src::Raw(s), gf, 1);
        }
    };
    using TexelRow = TexelRowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    if constexpr (kRowFixed && TexelRow::kAvailable && !kKeyedClearDraws) {
        const std::uint8_t* row = call.Source + static_cast<std::intptr_t>(v >> 18) * call.SourcePitch;
        const int done = TexelRow::Run(d, row, n, u, dudx);
        d += static_cast<std::intptr_t>(done) * Dst::kBytes;
        u += static_cast<std::uint64_t>(done) * dudx;
        n -= done;
        eachPixel();
    } else if constexpr (kTexelCopy<Kernel, Src, kGraph, kWhite, kKey> && Src::kDirect &&
                         Src::kBytes == Dst::kBytes) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        // Enlarged or at size along one source row: eight texels a load.
        if constexpr (kRowFixed && Src::kBytes == 4) {
            const std::uint64_t width = call.Width18 >> 18;
            if (n >= 8 && dudx <= (std::uint64_t{1} << 18) && width >= 8 && HasAvx2Rows()) {
                const std::uint8_t* row = call.Source + static_cast<std::intptr_t>(v >> 18) * call.SourcePitch;
                const int done = TexelCopyRowAvx2(d, row, n, u, dudx, width);
                d += static_cast<std::intptr_t>(done) * Dst::kBytes;
                u += static_cast<std::uint64_t>(done) * dudx;
                n -= done;
            }
        }
#endif
        GatherTexels<Src, kRowFixed>(call, d, n, u, v);
    } else if constexpr (kTexelGather<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws> ||
                         kTexelCopy<Kernel, Src, kGraph, kWhite, kKey>) {
        constexpr int kBatch = 256;
        alignas(16) std::uint8_t samples[kBatch * Src::kBytes];
        while (n > 0) {
            const int m = n < kBatch ? n : kBatch;
            GatherTexels<Src, kRowFixed>(call, samples, m, u, v);
            if constexpr (kTexelGather<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws>) {
                Row::Run(c, d, samples, nullptr, m);
            } else {
                for (int i = 0; i < m; ++i)
                    Dst::Store(d + i * Dst::kBytes, Src::Color(c, Src::Raw(samples + i * Src::kBytes)));
            }
            d += static_cast<std::intptr_t>(m) * Dst::kBytes;
            u += static_cast<std::uint64_t>(m) * dudx;
            v += static_cast<std::uint64_t>(m) * dvdx;
            n -= m;
        }
    } else {
        eachPixel();
    }
}

template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws = false>
void TexturedSpan(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u, std::uint64_t v) {
    if (call.DvDx == 0)
        TexturedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, true>(call, d, count, u, v);
    else
        TexturedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, false>(call, d, count, u, v);
}

// The flat colour takes the mode's opaque bright-white kernel without blend
// graph: the colour carries the brightness already.
template <class Kernel, class Dst>
void FlatSpan(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t, std::uint64_t) {
    for (; count > 0; --count, d += Dst::kBytes)
        Kernel::template Opaque<Dst, false, true>(call.Context, d, call.FlatColor, 0);
}

template <class Kernel, bool kKeyedClearDraws = false>
TriangleSpanFn PickTriangleSpan(const TriangleCall& call) {
    if (call.Source == nullptr) return call.Wide ? FlatSpan<Kernel, Dst32> : FlatSpan<Kernel, Dst16>;
    TriangleSpanFn fn = nullptr;
    WithSourceKind(call.Kind, [&]<class Src>() {
        WithAxes(call.Graph != nullptr, call.White, call.Key, [&]<bool kGraph, bool kWhite, bool kKey>() {
            // The step down the texture is fixed for the call: chosen here,
            // not per span.
            if (call.DvDx == 0)
                fn = TexturedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, true>;
            else
                fn = TexturedSpanLoop<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws, false>;
        });
    });
    return fn;
}

// One per blend mode, each in its own source file.
TriangleSpanFn PickTriangleSpanMode0(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode1(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode2(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode3(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode4(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode10(const TriangleCall& call);
TriangleSpanFn PickTriangleSpanMode11(const TriangleCall& call);

// The rotated blit's rows are textured spans too; only its multiply draws a
// keyed pixel of alpha 0 (to black) where the other draws skip it. (Its
// modes 10 and 11 compute such a pixel as well, which leaves it as it is,
// the same as skipping it.)
TriangleSpanFn PickRotatedSpanMode4(const TriangleCall& call);

}  // namespace VuDav::soft
