// The loops of the unscaled blit. MemImg_DrawImage checks, clips and fills an
// UnscaledCall; DrawUnscaled<Kernel> picks the loop of the source kind, blend
// graph, brightness and key once, and that loop runs the kernel per pixel.
// Each blend mode instantiates DrawUnscaled in its own source file.
#pragma once
#include <cstdint>
#include <cstring>

#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/draw_select.h"

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VUDAV_SOFT_HAVE_AVX2_ROWS 1
#else
#define VUDAV_SOFT_HAVE_AVX2_ROWS 0
#endif

namespace VuDav::soft {

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// Whether the processor runs 256-bit integer vectors and they are allowed,
// and whether it runs 512-bit integer vectors (with their 16-bit lanes) and
// those are allowed too: set when the library is loaded and by the two
// calls below, and read inline, since the rows ask on every row they draw.
// Tests switch them off to check the narrower rows.
extern bool Avx2RowsInUse;
extern bool Avx512RowsInUse;
inline bool HasAvx2Rows() { return Avx2RowsInUse; }
inline bool HasAvx512Rows() { return Avx512RowsInUse; }
void AllowAvx2Rows(bool allowed);
void AllowAvx512Rows(bool allowed);
#endif

// Everything the loops need; the rectangle is already clipped.
struct UnscaledCall {
    BlitContext Context;
    SourceKind Kind;
    const std::uint8_t* Source;  // first drawn source pixel
    std::intptr_t SourcePitch;
    std::uint8_t* Dest;  // its destination pixel
    std::intptr_t DestPitch;
    const std::uint8_t* Graph;  // blend-graph byte under the first drawn source pixel, or null
    std::intptr_t GraphPitch;
    int Width;
    int Height;
    bool Key;    // transparent colour in force
    bool White;  // DrawBright & 0xFFFFFF == 0xFFFFFF
};

// Optional whole-row kernels: a kernel may specialise this for the variants
// it can do faster than pixel by pixel (for instance with vector
// instructions). A specialisation may also give RunRect (const
// UnscaledCall&), which draws the whole call and returns true, or returns
// false and leaves it to the rows.
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
struct RowKernel {
    static constexpr bool kAvailable = false;
    static void Run(const BlitContext&, std::uint8_t*, const std::uint8_t*, const std::uint8_t*, int) {}
};

// Whether the kernel copies an alpha source drawn without the key (its alpha
// then decides nothing).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline constexpr bool kAlphaCopies = Src::kAlpha && !kKey && Kernel::template kAlphaWithoutKeyCopies<kGraph, kWhite>;

// Pixels x to w - 1 of a row, one at a time (d, s and g point at pixel x):
// a whole row, or the last pixels of a whole-row kernel's row (g then unused:
// row kernels take no blend graph).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
inline void PixelRow(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* g, int x,
                     int w) {
    using Dst = typename Src::Destination;
    constexpr bool kCopies = kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey>;
    for (; x < w; ++x, s += Src::kBytes, d += Dst::kBytes) {
        const std::uint32_t raw = Src::Raw(s);
        std::uint32_t gf = 0;
        if constexpr (kGraph) gf = c.GraphTable[*g++];
        if constexpr (!Src::kAlpha) {
            if (kKey && raw == c.Key) continue;
            Kernel::template Opaque<Dst, kGraph, kWhite>(c, d, Src::Color(c, raw), gf);
        } else if constexpr (kKey) {
            const std::uint32_t a = Src::Alpha(raw);
            if (a == 0) continue;
            if (a == 255)
                Kernel::template Opaque<Dst, kGraph, kWhite>(c, d, Src::Color(c, raw), gf);
            else
                Kernel::template Partial<Dst, kGraph, kWhite>(c, d, Src::Color(c, raw), gf, a);
        } else if constexpr (kCopies) {
            Kernel::template Opaque<Dst, kGraph, kWhite>(c, d, Src::Color(c, raw), gf);
        } else {
            Kernel::template Partial<Dst, kGraph, kWhite>(c, d, Src::Color(c, raw), gf, Src::Alpha(raw));
        }
    }
}

// The pixels from x on of a bright-white row without blend graph, after a
// whole-row kernel has done those before x.
template <class Kernel, class Src, bool kKey>
inline void FinishRow(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int x, int w) {
    PixelRow<Kernel, Src, false, true, kKey>(c, d, s, nullptr, x, w);
}

template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey>
void UnscaledLoop(const UnscaledCall& call) {
    using Dst = typename Src::Destination;
    const BlitContext& c = call.Context;
    const int w = call.Width;
    const std::uint8_t* srow = call.Source;
    std::uint8_t* drow = call.Dest;
    const std::uint8_t* grow = call.Graph;

    constexpr bool kRowCopy = Kernel::kWhiteOpaqueIsCopy && Src::kDirect && Src::kBytes == Dst::kBytes && !kGraph &&
                              kWhite && !kKey && (!Src::kAlpha || kAlphaCopies<Kernel, Src, kGraph, kWhite, kKey>);
    using Row = RowKernel<Kernel, Src, kGraph, kWhite, kKey>;
    // A row kernel may draw whole rectangles of the sizes it does best.
    if constexpr (requires { Row::RunRect(call); }) {
        if (Row::RunRect(call)) return;
    }

    for (int y = 0; y < call.Height; ++y) {
        if constexpr (kRowCopy) {
            // memmove: a draw from a view of the destination's own store may overlap.
            std::memmove(drow, srow, static_cast<std::size_t>(w) * Dst::kBytes);
        } else if constexpr (Row::kAvailable) {
            Row::Run(c, drow, srow, grow, w);
        } else {
            PixelRow<Kernel, Src, kGraph, kWhite, kKey>(c, drow, srow, grow, 0, w);
        }
        srow += call.SourcePitch;
        drow += call.DestPitch;
        if constexpr (kGraph) grow += call.GraphPitch;
    }
}

template <class Kernel, class Src>
void UnscaledPickVariant(const UnscaledCall& call) {
    const int variant = (call.Graph != nullptr ? 4 : 0) | (call.White ? 2 : 0) | (call.Key ? 1 : 0);
    switch (variant) {
        case 0: UnscaledLoop<Kernel, Src, false, false, false>(call); break;
        case 1: UnscaledLoop<Kernel, Src, false, false, true>(call); break;
        case 2: UnscaledLoop<Kernel, Src, false, true, false>(call); break;
        case 3: UnscaledLoop<Kernel, Src, false, true, true>(call); break;
        case 4: UnscaledLoop<Kernel, Src, true, false, false>(call); break;
        case 5: UnscaledLoop<Kernel, Src, true, false, true>(call); break;
        case 6: UnscaledLoop<Kernel, Src, true, true, false>(call); break;
        default: UnscaledLoop<Kernel, Src, true, true, true>(call); break;
    }
}

template <class Kernel>
void DrawUnscaled(const UnscaledCall& call) {
    switch (call.Kind) {
        case SourceKind::Palette16: UnscaledPickVariant<Kernel, PaletteSource<Dst16>>(call); break;
        case SourceKind::Direct16: UnscaledPickVariant<Kernel, Direct16Source>(call); break;
        case SourceKind::Direct16Alpha: UnscaledPickVariant<Kernel, Direct16AlphaSource>(call); break;
        case SourceKind::Palette32: UnscaledPickVariant<Kernel, PaletteSource<Dst32>>(call); break;
        case SourceKind::Direct32: UnscaledPickVariant<Kernel, Direct32Source>(call); break;
        case SourceKind::Direct32Alpha: UnscaledPickVariant<Kernel, Direct32AlphaSource>(call); break;
    }
}

// One per blend mode, each in its own source file.
void DrawUnscaledMode0(const UnscaledCall& call);
void DrawUnscaledMode1(const UnscaledCall& call);
void DrawUnscaledMode2(const UnscaledCall& call);
void DrawUnscaledMode3(const UnscaledCall& call);
void DrawUnscaledMode4(const UnscaledCall& call);
void DrawUnscaledMode10(const UnscaledCall& call);
void DrawUnscaledMode11(const UnscaledCall& call);

}  // namespace VuDav::soft
