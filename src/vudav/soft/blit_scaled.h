// The loops of the scaled blit. MemImg_DrawImageScaled normalises, checks,
// clips and fills a ScaledCall; DrawScaled<Kernel> picks the loop of the
// source kind, blend graph, brightness and key once, and that loop walks the
// 16.16 accumulators. Each blend mode instantiates DrawScaled in its own
// source file.
#pragma once
#include <cstdint>
#include <cstring>

#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/draw_select.h"

namespace VuDav::soft {

// Everything the loops need; the rectangle is already clipped.
struct ScaledCall {
    BlitContext Context;
    SourceKind Kind;
    const std::uint8_t* Source;     // source pixel of the first drawn destination pixel
    std::intptr_t SourceStep;       // to the next source pixel of a row (negative when mirrored)
    std::intptr_t SourceRowStep;    // to the next source row (negative when mirrored)
    const std::uint8_t* Graph;      // blend-graph byte under Source, or null
    std::intptr_t GraphStep;
    std::intptr_t GraphRowStep;
    std::uint8_t* Dest;  // first drawn destination pixel
    std::intptr_t DestPitch;
    int Width;  // clipped destination size
    int Height;
    std::int64_t XStep;   // destination pixels per source pixel, 16.16
    std::int64_t YStep;
    std::int64_t XStart;  // accumulator values at the first drawn column and row
    std::int64_t YStart;
    bool Key;         // transparent colour in force
    bool White;       // bright white
    bool RepeatRows;  // source and destination stores differ: rows may be drawn in any order
};

// One destination pixel or row further: the source pixels or rows the
// 16.16 accumulator passes.
inline std::intptr_t AccumulatorStep(std::int64_t& acc, std::int64_t step) {
    std::intptr_t n = 0;
    for (acc -= 65536; acc <= 0; acc += step) ++n;
    return n;
}

// One destination row: each source pixel is tested once and drawn over the
// destination pixels it covers (as many as the accumulator stays above 0).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline void ScaledRow(const ScaledCall& call, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* g) {
    const BlitContext& c = call.Context;
    std::int64_t acc = call.XStart;
    int n = call.Width;
    for (;;) {
        int run = static_cast<int>((acc + 65535) >> 16);
        if (run > n) run = n;
        std::uint32_t gf = 0;
        if constexpr (kGraph) gf = c.GraphTable[*g];
        d = DrawSourcePixel<Kernel, Src, kGraph, kWhite, kKey>(c, d, Src::Raw(s), gf, run);
        n -= run;
        if (n == 0) return;
        acc -= static_cast<std::int64_t>(run) << 16;
        do {
            acc += call.XStep;
            s += call.SourceStep;
            if constexpr (kGraph) g += call.GraphStep;
        } while (acc <= 0);
    }
}

// Whether a variant runs through a table of source columns: the pure copy
// (each destination pixel is its sample's colour) and the variants with
// whole-row code (the samples are gathered in destination order and drawn
// as an unscaled row). Both decide per pixel exactly as ScaledRow does: the
// row code is never used where the unscaled blit copies alpha sources.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline constexpr bool kScaledCopy = Kernel::kWhiteOpaqueIsCopy && kWhite && !kGraph && !kKey && !Src::kAlpha;
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline constexpr bool kScaledGather = RowKernel<Kernel, Src, kGraph, kWhite, kKey>::kAvailable && !kGraph &&
                                      !kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey>;

// The table loop, in strips of up to kStrip columns: the source offsets of
// a strip's columns are found once by the accumulator, then every row reads
// through them. A row whose source row repeats the one above is copied (pure
// copy) or drawn from the samples already gathered.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
void ScaledTableLoop(const ScaledCall& call) {
    using Dst = typename Src::Destination;
    using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    constexpr bool kCopy = kScaledCopy<Kernel, Src, kGraph, kWhite, kKey>;
    constexpr int kStrip = 1024;
    const BlitContext& c = call.Context;
    std::intptr_t offset[kStrip];
    [[maybe_unused]] alignas(16) std::uint8_t samples[kCopy ? 1 : kStrip * Src::kBytes];
    std::int64_t acc = call.XStart;
    std::intptr_t at = 0;  // an offset only: the one past a row's last column is never read
    for (int x0 = 0; x0 < call.Width; x0 += kStrip) {
        const int m = call.Width - x0 < kStrip ? call.Width - x0 : kStrip;
        for (int i = 0; i < m; ++i) {
            offset[i] = at;
            at += AccumulatorStep(acc, call.XStep) * call.SourceStep;
        }
        const std::uint8_t* s = call.Source;
        std::uint8_t* d = call.Dest + static_cast<std::intptr_t>(x0) * Dst::kBytes;
        std::int64_t yacc = call.YStart;
        const std::uint8_t* previous = nullptr;
        for (int y = 0;;) {
            if constexpr (kCopy) {
                if (s == previous) {
                    std::memcpy(d, d - call.DestPitch, static_cast<std::size_t>(m) * Dst::kBytes);
                } else {
                    for (int i = 0; i < m; ++i)
                        Dst::Store(d + i * Dst::kBytes, Src::Color(c, Src::Raw(s + offset[i])));
                }
            } else {
                if (s != previous)
                    for (int i = 0; i < m; ++i) std::memcpy(samples + i * Src::kBytes, s + offset[i], Src::kBytes);
                Row::Run(c, d, samples, nullptr, m);
            }
            previous = s;
            if (++y == call.Height) break;
            d += call.DestPitch;
            s += AccumulatorStep(yacc, call.YStep) * call.SourceRowStep;
        }
    }
}

template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
void ScaledLoop(const ScaledCall& call) {
    // A draw from a view of the destination's own store reads each row as
    // the rows above left it, so it goes row by row.
    if constexpr (kScaledCopy<Kernel, Src, kGraph, kWhite, kKey> || kScaledGather<Kernel, Src, kGraph, kWhite, kKey>) {
        if (call.RepeatRows) {
            ScaledTableLoop<Kernel, Src, kGraph, kWhite, kKey>(call);
            return;
        }
    }
    const std::uint8_t* s = call.Source;
    const std::uint8_t* g = call.Graph;
    std::uint8_t* d = call.Dest;
    std::int64_t yacc = call.YStart;
    for (int y = 0;;) {
        ScaledRow<Kernel, Src, kGraph, kWhite, kKey>(call, d, s, g);
        if (++y == call.Height) return;
        d += call.DestPitch;
        const std::intptr_t rows = AccumulatorStep(yacc, call.YStep);
        s += rows * call.SourceRowStep;
        if constexpr (kGraph) g += rows * call.GraphRowStep;
    }
}

template <class Kernel>
void DrawScaled(const ScaledCall& call) {
    WithSourceKind(call.Kind, [&]<class Src>() {
        WithAxes(call.Graph != nullptr, call.White, call.Key,
                 [&]<bool kGraph, bool kWhite, bool kKey>() { ScaledLoop<Kernel, Src, kGraph, kWhite, kKey>(call); });
    });
}

// One per blend mode, each in its own source file.
void DrawScaledMode0(const ScaledCall& call);
void DrawScaledMode1(const ScaledCall& call);
void DrawScaledMode2(const ScaledCall& call);
void DrawScaledMode3(const ScaledCall& call);
void DrawScaledMode4(const ScaledCall& call);
void DrawScaledMode10(const ScaledCall& call);
void DrawScaledMode11(const ScaledCall& call);

}  // namespace VuDav::soft
