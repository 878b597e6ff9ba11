// The pixel loops of the triangle rasteriser. MemImg_DrawTriangle sets up
// the edges and gradients and walks the scan lines; for each drawn span it
// calls the span loop chosen once per call, which runs the blend kernel per
// pixel: on the prepared flat colour, or on the texel under the pixel.
#pragma once
#include <cstdint>
#include <cstring>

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
    bool Wide;                // 32-bit destination
    bool Key;                 // transparent colour in force
    bool White;               // bright white
};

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
        if (graph != nullptr) {
            call.Graph = graph->Pixels;
            call.GraphPitch = graph->Base->Pitch;
        }
    }
    return call;
}

// Draws count pixels from d, the first at texel position (u, v).
using TriangleSpanFn = void (*)(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u,
                                std::uint64_t v);

// A texel is read only inside the source: u and v compared unsigned, so a
// negative coordinate fails too; nothing wraps or clamps. With kRowFixed (v
// does not change along the span: a texture not turned) v's test and row
// are made once.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws, bool kRowFixed>
void TexturedSpanLoop(const TriangleCall& call, std::uint8_t* d, int count, std::uint64_t u, std::uint64_t v) {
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
    if constexpr (Row::kAvailable && !kGraph && !kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey> &&
                  !(kKeyedClearDraws && kKey && Src::kAlpha)) {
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
            fn = TexturedSpan<Kernel, Src, kGraph, kWhite, kKey, kKeyedClearDraws>;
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
