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
    bool RepeatRows;  // a destination row may be copied from the one above (no shared store)
};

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

// The same row through a kernel's whole-row code: the samples are gathered
// into a buffer in destination order, which the row code then draws as an
// unscaled row. Only for variants whose row code decides per pixel exactly
// as ScaledRow does (no copy of alpha sources). Returns the gathered count
// when the whole row fitted the buffer (so it may serve the next row).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
struct GatheredRows {
    static constexpr int kChunk = 1024;
    alignas(16) std::uint8_t Samples[kChunk * Src::kBytes];
    const std::uint8_t* Gathered = nullptr;  // source row in Samples, when the whole row fitted

    void Run(const ScaledCall& call, std::uint8_t* d, const std::uint8_t* s) {
        using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
        using Dst = typename Src::Destination;
        if (call.RepeatRows && s == Gathered) {
            Row::Run(call.Context, d, Samples, nullptr, call.Width);
            return;
        }
        const std::uint8_t* const rowStart = s;
        std::int64_t acc = call.XStart;
        int n = call.Width;
        while (n > 0) {
            const int m = n < kChunk ? n : kChunk;
            std::uint8_t* b = Samples;
            for (int i = 0; i < m; ++i, b += Src::kBytes) {
                std::memcpy(b, s, Src::kBytes);
                if (i + 1 == n) break;  // no step past the row's last sample
                acc -= 65536;
                while (acc <= 0) {
                    acc += call.XStep;
                    s += call.SourceStep;
                }
            }
            Row::Run(call.Context, d, Samples, nullptr, m);
            d += static_cast<std::intptr_t>(m) * Dst::kBytes;
            n -= m;
        }
        Gathered = call.Width <= kChunk ? rowStart : nullptr;
    }
};

template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
void ScaledLoop(const ScaledCall& call) {
    using Dst = typename Src::Destination;
    using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    // A bright-white opaque copy writes each row from its source row alone.
    constexpr bool kCopyRows = Kernel::kWhiteOpaqueIsCopy && kWhite && !kGraph && !kKey && !Src::kAlpha;
    constexpr bool kGather = Row::kAvailable && !kGraph && !kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey>;
    const std::uint8_t* s = call.Source;
    const std::uint8_t* g = call.Graph;
    std::uint8_t* d = call.Dest;
    std::int64_t yacc = call.YStart;
    const std::uint8_t* previous = nullptr;
    [[maybe_unused]] GatheredRows<Kernel, Src, kGraph, kWhite, kKey> gathered;
    for (int y = 0;;) {
        if (kCopyRows && call.RepeatRows && s == previous)
            std::memcpy(d, d - call.DestPitch, static_cast<std::size_t>(call.Width) * Dst::kBytes);
        else if constexpr (kGather)
            gathered.Run(call, d, s);
        else
            ScaledRow<Kernel, Src, kGraph, kWhite, kKey>(call, d, s, g);
        previous = s;
        if (++y == call.Height) return;
        d += call.DestPitch;
        yacc -= 65536;
        while (yacc <= 0) {
            yacc += call.YStep;
            s += call.SourceRowStep;
            if constexpr (kGraph) g += call.GraphRowStep;
        }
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
