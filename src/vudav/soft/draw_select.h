// What every drawing function decides once per call, the same way: which
// blend kernel the draw state selects (or none), the source kind and the
// values the kernels read (table rows, palette, key).
#pragma once
#include <algorithm>
#include <cstdint>

#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace VuDav::soft {

// The kernels in the order of the per-frame function tables.
enum KernelIndex : int {
    kKernelNone = -1,
    kKernelMode0 = 0,
    kKernelMode1,
    kKernelMode2,
    kKernelMode3,
    kKernelMode4,
    kKernelMode10,
    kKernelMode11,
    kKernelCount,
};

// The tables have rows for 0-255 only: a parameter outside is clamped (the
// front end clamps too; this keeps a direct caller in bounds).
inline int ClampedBlendParam(const MEMIMG_DRAW_STATE& state) {
    return std::clamp(state.BlendParam, 0, 255);
}

// The mode's entry rules: the kernel that draws, or kKernelNone when the draw
// ends before its first pixel.
inline int PickKernel(int blendMode, int param, bool paletteSource) {
    switch (blendMode) {
        case 0: return kKernelMode0;
        // Nothing shows at 0; at 255 the alpha blend is the plain draw.
        case 1: return param == 0 ? kKernelNone : param == 255 ? kKernelMode0 : kKernelMode1;
        case 2: return param == 0 ? kKernelNone : kKernelMode2;
        // Palette sources draw even at 0: the subtraction still rewrites the
        // low bits of green and red.
        case 3: return param == 0 && !paletteSource ? kKernelNone : kKernelMode3;
        case 4: return kKernelMode4;
        case 10: return kKernelMode10;
        case 11: return kKernelMode11;
        default: return kKernelNone;
    }
}

enum class SourceKind : int {
    Palette16,
    Direct16,
    Direct16Alpha,
    Palette32,
    Direct32,
    Direct32Alpha,
};

// The kind of a 16- or 32-bit source image.
inline SourceKind SourceKindOf(const MEMIMG_BASE* b) {
    const bool palette = b->UsePalette == 1, alpha = b->UseAlpha == 1;
    if (b->ColorType == MEMIMG_COLOR_16BIT)
        return palette ? SourceKind::Palette16 : alpha ? SourceKind::Direct16Alpha : SourceKind::Direct16;
    return palette ? SourceKind::Palette32 : alpha ? SourceKind::Direct32Alpha : SourceKind::Direct32;
}

// Runs F::template Run<Src>() for the source kind's reading rules.
template <class F>
inline void WithSourceKind(SourceKind kind, F&& f) {
    switch (kind) {
        case SourceKind::Palette16: f.template operator()<PaletteSource<Dst16>>(); break;
        case SourceKind::Direct16: f.template operator()<Direct16Source>(); break;
        case SourceKind::Direct16Alpha: f.template operator()<Direct16AlphaSource>(); break;
        case SourceKind::Palette32: f.template operator()<PaletteSource<Dst32>>(); break;
        case SourceKind::Direct32: f.template operator()<Direct32Source>(); break;
        case SourceKind::Direct32Alpha: f.template operator()<Direct32AlphaSource>(); break;
    }
}

// Calls f.template operator()<kGraph, kWhite, kKey>() for the per-call axes.
template <class F>
inline void WithAxes(bool graph, bool white, bool key, F&& f) {
    switch ((graph ? 4 : 0) | (white ? 2 : 0) | (key ? 1 : 0)) {
        case 0: f.template operator()<false, false, false>(); break;
        case 1: f.template operator()<false, false, true>(); break;
        case 2: f.template operator()<false, true, false>(); break;
        case 3: f.template operator()<false, true, true>(); break;
        case 4: f.template operator()<true, false, false>(); break;
        case 5: f.template operator()<true, false, true>(); break;
        case 6: f.template operator()<true, true, false>(); break;
        default: f.template operator()<true, true, true>(); break;
    }
}

// The table rows and source values the kernels read.
inline BlitContext MakeBlitContext(const MEMIMG_DRAW_STATE& state, int param, const void* palette,
                                   std::int32_t transColor) {
    BlitContext c{};
    c.Param = param;
    c.ScaleP = MemImgBlendTables.ScaleTable[param];
    c.DeltaP = &MemImgBlendTables.DeltaTable[param][255];
    c.ScaleR = MemImgBlendTables.ScaleTable[(state.DrawBright >> 16) & 0xFF];
    c.ScaleG = MemImgBlendTables.ScaleTable[(state.DrawBright >> 8) & 0xFF];
    c.ScaleB = MemImgBlendTables.ScaleTable[state.DrawBright & 0xFF];
    c.GraphTable = state.BlendGraphTable;
    c.Palette = palette;
    c.Key = static_cast<std::uint32_t>(transColor);
    return c;
}

// A destination the kernels write (16- or 32-bit, neither palette nor alpha)
// and, when given, a source of the same colour type.
inline bool IsDrawablePair(const MEMIMG_BASE* db, const MEMIMG_BASE* sb) {
    if (db->ColorType != MEMIMG_COLOR_16BIT && db->ColorType != MEMIMG_COLOR_32BIT) return false;
    if (db->UsePalette == 1 || db->UseAlpha == 1) return false;
    if (sb == nullptr) return true;
    return sb->ColorType == db->ColorType && (sb->UsePalette != 1 || sb->Palette != nullptr);
}

// A blend graph of one byte per pixel that covers width x height.
inline bool IsGraphCovering(const MEMIMG* graph, int width, int height) {
    return MemImg_IsValid(graph) && graph->Base->ColorData->BytesPerPixel == 1 && graph->Width >= width &&
           graph->Height >= height;
}

// The draw area clipped to the destination, so that no draw can leave the
// image; right and bottom exclusive.
struct ClipArea {
    std::int64_t left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};
inline ClipArea DrawableArea(const MEMIMG_DRAW_STATE& state, const MEMIMG* destination) {
    return {std::max<std::int64_t>(state.DrawArea.left, 0), std::max<std::int64_t>(state.DrawArea.top, 0),
            std::min<std::int64_t>(state.DrawArea.right, destination->Width),
            std::min<std::int64_t>(state.DrawArea.bottom, destination->Height)};
}

inline bool IsBrightWhite(const MEMIMG_DRAW_STATE& state) {
    return (state.DrawBright & 0xFFFFFF) == 0xFFFFFF;
}

// One source pixel (raw value raw, blend-graph factor gf) onto count
// destination pixels from d on, by the key and alpha rules every draw but
// the unscaled one shares: the decision is made once for all of them, and an
// alpha source drawn without the key takes the partial-alpha kernel for
// every alpha. A keyed alpha-0 pixel is skipped, or with kKeyedClearDraws
// drawn by the partial-alpha kernel (the rotated blit's multiply).
template <class Kernel, class Src, bool kGraph, bool kWhite, bool kKey, bool kKeyedClearDraws = false>
inline std::uint8_t* DrawSourcePixel(const BlitContext& c, std::uint8_t* d, std::uint32_t raw, std::uint32_t gf,
                                     int count) {
    using Dst = typename Src::Destination;
    std::uint8_t* const end = d + static_cast<std::intptr_t>(count) * Dst::kBytes;
    const std::uint32_t s = Src::Color(c, raw);
    if constexpr (!Src::kAlpha) {
        if (kKey && raw == c.Key) return end;
        for (; d != end; d += Dst::kBytes) Kernel::template Opaque<Dst, kGraph, kWhite>(c, d, s, gf);
    } else {
        const std::uint32_t a = Src::Alpha(raw);
        if (kKey && a == 255) {
            for (; d != end; d += Dst::kBytes) Kernel::template Opaque<Dst, kGraph, kWhite>(c, d, s, gf);
        } else if (!kKey || kKeyedClearDraws || a != 0) {
            for (; d != end; d += Dst::kBytes) Kernel::template Partial<Dst, kGraph, kWhite>(c, d, s, gf, a);
        }
    }
    return end;
}

}  // namespace VuDav::soft
